#!/usr/bin/env node
// Builds the emoji data files of resources/ from the pinned packages of package-lock.json and the
// files in sources/. The output is committed, so building the program needs no network; running
// this again gives the same bytes.
//
//   node tools/resources/build-resources.mjs --lzfse build/tools/lzfse/lzfse [--out DIR] [--check]
//
// --check builds into a scratch folder and fails when any file differs from resources/.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const repository = resolve(here, '../..');

const kPackages = { 'emojibase-data': '17.0.0', emojilib: '4.0.3' };

// Every secondary search language; their codes are also the suffixes of the file names.
const kLanguageCodes = [
  'bn', 'da', 'de', 'es', 'es-mx', 'et', 'fi', 'fr', 'hi', 'hu', 'it', 'ja', 'ko',
  'lt', 'ms', 'nb', 'nl', 'pl', 'pt', 'ru', 'sv', 'th', 'uk', 'vi', 'zh', 'zh-hant',
];

// English shortcodes are the union of these sets, in this order, each shortcode once.
const kShortcodeSets = ['emojibase', 'github', 'iamcal'];
// Where sets give one shortcode to different emoji ("cat": the cat in emojibase, the cat face in the
// others), the code people type in chat applications names the emoji they expect there: the
// shortcode stays only with the emoji of the first of these sets that has it (the set of the most
// used chat applications, then the one of the code-hosting chat), else with emojibase's.
const kShortcodeAuthority = ['iamcal', 'github', 'emojibase'];

// Popularity. Listed emoji score between 1.0 (first) and 0.67 (last); every unlisted emoji scores
// 0.3. So a place on the list is a large boost, and the list must hold only emoji that are really
// in common use, or a rarely used one would outrank a popular emoji the sources do not know.
// The rule:
//  1. the ten most used emoji of 2021 as the Unicode Consortium published them, in their order;
//  2. then the 2019 usage counts of sources/emojitracker-2019.tsv in descending order, skipping
//     emoji already listed (compared without variation selectors), skipping the text-symbol
//     artefacts below, and stopping at the first emoji used less than 1% as often as the most
//     used one (past that point the counts fall into a long tail of rarely chosen emoji).
const kMostUsed2021 = ['😂', '❤️', '🤣', '👍', '😭', '🙏', '😘', '🥰', '😍', '😊'];
const kShareOfMostUsed = 0.01;
// Code points the usage count ranks high although people rarely pick them as emoji: they were
// mostly posted by automated accounts (the recycling symbol) or typed as text arrows and signs.
const kCountArtefacts = new Set(['267b', '2b05', '27a1', '25b6', '25c0', '21aa', '21a9', '00a9']);

// Curated search corrections. Each entry answers a query people type that the catalog's own
// words miss; the reason stands beside it. The builder checks that every added keyword is new for
// its emoji and that every expansion leads to a word the catalog knows.
const kAdditions = [
  ['🎉', ['congrats'], 'the catalog gives "congrats" only to clapping hands; parties are the usual answer'],
  ['🥳', ['congrats', 'hbd'], '"congrats" and "hbd" (happy birthday) are typed for the party face'],
  ['🎂', ['hbd'], '"hbd" is the usual short form of happy birthday; the catalog only knows "bday"'],
  ['✨', ['vibes'], '"vibes" is sent with sparkles; no emoji carries the word'],
  ['🚀', ['lfg'], '"lfg" (let\'s go) is sent with the rocket; no emoji carries it'],
  ['🤨', ['sus'], '"sus" (suspicious) is typed for the raised eyebrow; no emoji carries it'],
];
const kExpansions = [
  ['hahaha', 'haha', 'laughter typed at any length (hahahaha, ahahah) reaches the catalog\'s "haha" through its repeating syllable'],
  ['hehehe', 'hehe', 'the same for giggling: the catalog knows only "hehe"'],
  ['lolol', 'lol', 'stretched "lol" (lololol) is not a word of the catalog'],
  ['lmfao', 'lmao', 'the stronger form of "lmao" is not in the catalog'],
  ['omfg', 'omg', 'the stronger form of "omg" is not in the catalog'],
  ['ty', 'thanks', '"ty" (thank you) is not in the catalog'],
  ['tysm', 'thanks', '"tysm" (thank you so much) is not in the catalog'],
  ['pls', 'please', 'short form of "please", not in the catalog'],
  ['plz', 'please', 'short form of "please", not in the catalog'],
  ['luv', 'love', 'spelling of "love" the catalog misses'],
  ['jk', 'wink', '"jk" (just kidding) goes with winking faces; not in the catalog'],
  ['gn', 'goodnight', '"gn" (good night); the catalog only has it as the flag of Guinea'],
  ['gm', 'morning', '"gm" (good morning); the catalog only has it as the flag of Gambia'],
  ['ded', 'dead', 'spelling of "dead" used with the skull; not in the catalog'],
];

function parseArguments(argv) {
  const options = { out: join(repository, 'resources'), check: false, lzfse: null };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--check') options.check = true;
    else if (argv[i] === '--out') options.out = resolve(argv[++i]);
    else if (argv[i] === '--lzfse') options.lzfse = resolve(argv[++i]);
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (!options.lzfse) throw new Error('--lzfse PATH (the lzfse command of a build) is required');
  return options;
}

// Installs the locked packages into a scratch folder, never into the repository.
function installPackages(scratch) {
  const folder = join(scratch, 'packages');
  mkdirSync(folder);
  for (const name of ['package.json', 'package-lock.json']) {
    copyFileSync(join(here, name), join(folder, name));
  }
  execFileSync('npm', ['ci', '--ignore-scripts', '--no-audit', '--no-fund', '--loglevel=error'], {
    cwd: folder,
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  const modules = join(folder, 'node_modules');
  for (const [name, version] of Object.entries(kPackages)) {
    const installed = readJson(join(modules, name, 'package.json')).version;
    if (installed !== version) throw new Error(`${name} is ${installed}, expected ${version}`);
  }
  return modules;
}

function readJson(path) {
  return JSON.parse(readFileSync(path, 'utf8'));
}

const stripVariationSelectors = (text) => text.replace(/[\uFE0E\uFE0F]/g, '');

// Shortcode files map a hexcode to one shortcode or a list of them.
const asList = (value) => (value === undefined ? [] : Array.isArray(value) ? value : [value]);

// The English catalog with the shortcodes of every set; the key follows "tags" (or "hexcode").
function buildEnglishCatalog(modules) {
  const data = readJson(join(modules, 'emojibase-data/en/data.json'));
  const setsByName = Object.fromEntries([...new Set([...kShortcodeSets, ...kShortcodeAuthority])].map((name) =>
    [name, readJson(join(modules, `emojibase-data/en/shortcodes/${name}.json`))]));
  const sets = kShortcodeSets.map((name) => setsByName[name]);
  const owner = new Map(); // shortcode -> hexcode
  for (const name of kShortcodeAuthority) {
    for (const [hexcode, value] of Object.entries(setsByName[name])) {
      for (const shortcode of asList(value)) {
        if (!owner.has(shortcode)) owner.set(shortcode, hexcode);
      }
    }
  }
  const records = data.map((record) => {
    const shortcodes = [];
    for (const set of sets) {
      for (const shortcode of asList(set[record.hexcode])) {
        if (owner.get(shortcode) !== record.hexcode) continue;
        if (!shortcodes.includes(shortcode)) shortcodes.push(shortcode);
      }
    }
    const after = 'tags' in record ? 'tags' : 'hexcode';
    const result = {};
    for (const [key, value] of Object.entries(record)) {
      if (key === 'shortcodes') continue;
      result[key] = value;
      if (key === after) result.shortcodes = shortcodes;
    }
    return result;
  });
  return records;
}

// Every word the English catalog answers to, per emoji text without variation selectors.
function catalogWords(records, keywords) {
  const words = new Map();
  const add = (emoji, word) => {
    const key = stripVariationSelectors(emoji);
    if (!words.has(key)) words.set(key, new Set());
    words.get(key).add(word.toLowerCase());
  };
  for (const record of records) {
    for (const word of record.label.split(/[\s:,]+/)) add(record.emoji, word);
    for (const tag of record.tags ?? []) add(record.emoji, tag);
    for (const shortcode of record.shortcodes) add(record.emoji, shortcode);
  }
  for (const [emoji, list] of Object.entries(keywords)) {
    for (const keyword of list) add(emoji, keyword);
  }
  return words;
}

function buildOverrides(records, keywords) {
  const words = catalogWords(records, keywords);
  const allWords = new Set([...words.values()].flatMap((set) => [...set]));
  const add = {};
  for (const [emoji, list] of kAdditions) {
    const known = words.get(stripVariationSelectors(emoji));
    if (!known) throw new Error(`override for ${emoji}: not in the catalog`);
    for (const keyword of list) {
      if (known.has(keyword)) throw new Error(`override for ${emoji}: already has "${keyword}"`);
    }
    add[emoji] = list;
  }
  const expand = {};
  for (const [query, target] of kExpansions) {
    if (!allWords.has(target)) throw new Error(`expansion ${query}: "${target}" finds nothing`);
    expand[query] = target;
  }
  return { add, remove: {}, expand };
}

function buildPopularity(records) {
  const catalogForm = new Map(records.map((r) => [stripVariationSelectors(r.emoji), r.emoji]));
  const rows = readFileSync(join(here, 'sources/emojitracker-2019.tsv'), 'utf8')
    .split('\n')
    .slice(1)
    .filter((line) => line.trim() !== '')
    .map((line) => {
      const [codePoints, , count] = line.split('\t');
      return { codePoints: codePoints.toLowerCase(), count: Number(count) };
    });
  rows.sort((a, b) => b.count - a.count); // stable: equal counts keep the file's order
  const listed = [];
  const seen = new Set();
  const list = (emoji) => {
    const key = stripVariationSelectors(emoji);
    if (seen.has(key)) return;
    seen.add(key);
    listed.push(catalogForm.get(key) ?? emoji);
  };
  kMostUsed2021.forEach(list);
  const floor = rows[0].count * kShareOfMostUsed;
  for (const row of rows) {
    if (row.count < floor) break;
    if (kCountArtefacts.has(row.codePoints)) continue;
    list(String.fromCodePoint(...row.codePoints.split('-').map((hex) => parseInt(hex, 16))));
  }
  return { popular_emojis: listed };
}

// {hexcode: [label, tags, shortcodes]} in the order of the language's catalog; written by hand so
// that hexcodes made only of digits keep their place (JavaScript objects move such keys first).
function buildLanguageJson(modules, code) {
  const data = readJson(join(modules, `emojibase-data/${code}/data.json`));
  const shortcodes = readJson(join(modules, `emojibase-data/${code}/shortcodes/cldr.json`));
  const seen = new Set();
  const members = [];
  for (const record of data) {
    if (typeof record.hexcode !== 'string' || typeof record.label !== 'string') continue;
    if (seen.has(record.hexcode)) continue;
    seen.add(record.hexcode);
    const entry = [record.label, record.tags ?? [], asList(shortcodes[record.hexcode])];
    members.push(`${JSON.stringify(record.hexcode)}:${JSON.stringify(entry)}`);
  }
  return `{${members.join(',')}}`;
}

function writeLanguageFile(lzfse, scratch, out, code, json) {
  const plain = join(scratch, `search-language-${code}.json`);
  const packed = join(out, `search-language-${code}.lzfse`);
  writeFileSync(plain, json);
  execFileSync(lzfse, ['-e', plain, packed]);
  // Ship nothing our own decoder cannot read back exactly.
  const back = join(scratch, `search-language-${code}.back`);
  execFileSync(lzfse, ['-d', packed, back]);
  if (!readFileSync(back).equals(readFileSync(plain))) {
    throw new Error(`search-language-${code}.lzfse does not decode to its input`);
  }
}

function acknowledgements(modules) {
  const licence = (path) => readFileSync(path, 'utf8').trim();
  const section = (title, body) => `${title}\n${'='.repeat(title.length)}\n\n${body}\n`;
  return [
    'The emoji data of Tavlo comes from the sources below, used under their licences.\n',
    section(`emojibase-data ${kPackages['emojibase-data']}: emoji records, groups, localized labels, tags and shortcodes`,
      licence(join(modules, 'emojibase-data/LICENSE'))),
    section('Unicode CLDR annotations, from which the labels, tags and CLDR shortcodes derive',
      licence(join(here, 'sources/unicode-license-v3.txt'))),
    section(`emojilib ${kPackages.emojilib}: English keywords`,
      licence(join(modules, 'emojilib/LICENSE'))),
    section('Emoji usage counts 2019: the popularity order',
      licence(join(here, 'sources/emojitracker-LICENSE.txt'))),
    section('Most used emoji of 2021',
      'The first ten entries of the popularity list follow the emoji frequency ranking for 2021\n' +
      'published by the Unicode Consortium.'),
  ].join('\n');
}

function build(options, scratch) {
  const modules = installPackages(scratch);
  const out = options.out;
  mkdirSync(out, { recursive: true });
  const write = (name, text) => writeFileSync(join(out, name), text);
  const json = (value) => `${JSON.stringify(value)}\n`;

  const records = buildEnglishCatalog(modules);
  const keywords = readJson(join(modules, 'emojilib/dist/emoji-en-US.json'));
  write('emojibase-en.json', json(records));
  copyFileSync(join(modules, 'emojilib/dist/emoji-en-US.json'), join(out, 'emojilib-en.json'));
  copyFileSync(join(modules, 'emojibase-data/meta/groups.json'), join(out, 'emojibase-groups.json'));
  write('emoji-popularity.json', `${JSON.stringify(buildPopularity(records), null, 1)}\n`);
  write('search-overrides-en.json', `${JSON.stringify(buildOverrides(records, keywords), null, 2)}\n`);
  for (const code of kLanguageCodes) {
    writeLanguageFile(options.lzfse, scratch, out, code, buildLanguageJson(modules, code));
  }
  write('Acknowledgements.txt', acknowledgements(modules));
}

function generatedNames() {
  return [
    'emojibase-en.json', 'emojilib-en.json', 'emojibase-groups.json', 'emoji-popularity.json',
    'search-overrides-en.json', 'Acknowledgements.txt',
    ...kLanguageCodes.map((code) => `search-language-${code}.lzfse`),
  ];
}

function main() {
  const options = parseArguments(process.argv.slice(2));
  const scratch = mkdtempSync(join(tmpdir(), 'tavlo-resources-'));
  try {
    if (!options.check) {
      build(options, scratch);
      return 0;
    }
    const fresh = join(scratch, 'out');
    build({ ...options, out: fresh }, scratch);
    const differing = generatedNames().filter((name) => {
      try {
        return !readFileSync(join(fresh, name)).equals(readFileSync(join(options.out, name)));
      } catch {
        return true;
      }
    });
    for (const name of differing) console.error(`differs: ${name}`);
    return differing.length === 0 ? 0 : 1;
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

process.exitCode = main();
