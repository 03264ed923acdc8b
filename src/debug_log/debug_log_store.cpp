#include "debug_log/debug_log_store.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/file_io.h"
#include "foundation/json.h"
#include "foundation/text.h"

namespace tavlo {

namespace {

constexpr auto kOwnerOnlyFolder = static_cast<mode_t>(0700);
constexpr auto kOwnerOnlyFile = static_cast<mode_t>(0600);
// Events files beyond this are not read at all; compaction keeps them near 1,000,000 bytes, so only
// a file that is not ours gets here.
constexpr std::uintmax_t kReadLimit = 64ULL * 1024 * 1024;

std::optional<std::string> twoStrings(const Json &entry, std::string &second) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_string()) {
        return std::nullopt;
    }
    second = entry[1].get<std::string>();
    return entry[0].get<std::string>();
}

// A decimal integer with an optional sign and digits only. Lengths cannot be negative, so a
// negative number yields nothing.
std::optional<std::size_t> withheldLength(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || (negative && value != 0)) {
        return std::nullopt;
    }
    return value;
}

// Whether the file ends without a line feed: a line cut short by an earlier crash. The next append
// then starts on a line of its own.
bool endsMidLine(int fd, off_t size) {
    char last = '\n';
    return size > 0 && ::pread(fd, &last, 1, size - 1) == 1 && last != '\n';
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

DebugLogStore::DebugLogStore(DebugLog &log, const Clock &clock, SerialQueue &queue,
                             std::filesystem::path directory)
    : log_(log), clock_(clock), queue_(queue), directory_(std::move(directory)) {}

DebugLogStore::~DebugLogStore() {
    log_.setPendingArrivalHandler(nullptr);
    // Queued flushes point at this store; let them finish before it goes.
    queue_.sync([this] {
        flushInterval_.reset();
        timer_.cancel();
    });
}

bool DebugLogStore::start(std::optional<std::chrono::milliseconds> flushInterval) {
    bool previousRunDidNotStop = false;
    queue_.sync([&] { previousRunDidNotStop = prepare(); });
    log_.setPendingArrivalHandler([this] { queue_.execute([this] { scheduleFlush(); }); });
    log_.beginCollectingPending();
    queue_.sync([this, flushInterval] {
        timer_.cancel();
        flushScheduled_ = false;
        flushInterval_ = flushInterval;
        // Events recorded since collecting began may have found no interval yet.
        scheduleFlush();
    });
    return previousRunDidNotStop;
}

void DebugLogStore::stop() {
    queue_.sync([this] {
        timer_.cancel();
        flushScheduled_ = false;
        flushInterval_.reset();
        flush();
        std::error_code ignored;
        std::filesystem::remove(file(kRunningMarker), ignored);
    });
}

void DebugLogStore::clear() {
    queue_.sync([this] {
        log_.removeAllEvents();
        std::error_code ignored;
        std::filesystem::remove(file(kEventsFile), ignored);
        std::filesystem::remove(file(kOlderEventsFile), ignored);
        (void)ensureDirectory();
        (void)createRunningMarker(); // the program is still running
    });
}

void DebugLogStore::requestFlush() {
    queue_.execute([this] { flush(); });
}

// Runs on queue_: the timer keeps going while the main thread hangs. It is armed by the first event
// that waits and fires once, so an idle program is not woken to write nothing.
void DebugLogStore::scheduleFlush() {
    if (!flushInterval_ || flushScheduled_) {
        return;
    }
    flushScheduled_ = true;
    timer_ = queue_.executeAfter(*flushInterval_, [this] {
        flushScheduled_ = false;
        flush();
    });
}

bool DebugLogStore::prepare() {
    const bool haveDirectory = ensureDirectory();
    const int directoryError = errno;
    auto events = readBack();
    compact(events);
    if (!events.empty()) {
        log_.restore(std::move(events));
    }
    struct stat status {};
    const bool markerExisted = ::lstat(file(kRunningMarker).c_str(), &status) == 0;
    if (!haveDirectory) {
        persistenceFailed("folder", directoryError);
    } else if (!createRunningMarker()) {
        persistenceFailed("marker", errno);
    }
    return markerExisted;
}

// Recorded in the ring only, once per run: the debug report then says why earlier runs are missing.
void DebugLogStore::persistenceFailed(std::string_view step, int error) {
    if (persistenceOffRecorded_) {
        return;
    }
    persistenceOffRecorded_ = true;
    log_.record(kPersistenceOffEvent, DebugEvent::Level::warning,
                {{"step", std::string(step)}, {"error", std::to_string(error)}});
}

bool DebugLogStore::ensureDirectory() const {
    if (!createPrivateDirectories(directory_)) {
        return false;
    }
    // A folder made by an older build or by hand may be readable by others; the log is not.
    struct stat status {};
    if (::stat(directory_.c_str(), &status) == 0 && (status.st_mode & 07777) != kOwnerOnlyFolder) {
        ::chmod(directory_.c_str(), kOwnerOnlyFolder);
    }
    return true;
}

bool DebugLogStore::createRunningMarker() const {
    const auto path = file(kRunningMarker);
    ::unlink(path.c_str());
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kOwnerOnlyFile);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

std::vector<DebugEvent> DebugLogStore::readBack() const {
    const auto cutoff = clock_.now() - kRetention;
    std::vector<DebugEvent> events;
    for (const auto name : {kOlderEventsFile, kEventsFile}) {
        const auto contents = readFile(file(name), kReadLimit);
        if (!contents) {
            continue;
        }
        std::string_view rest = *contents;
        while (!rest.empty()) {
            const auto newline = rest.find('\n');
            const auto line = rest.substr(0, newline);
            rest =
                newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);
            if (line.empty()) {
                continue;
            }
            if (auto event = decodeLine(line); event && event->date >= cutoff) {
                events.push_back(std::move(*event));
            }
        }
    }
    return events;
}

void DebugLogStore::compact(const std::vector<DebugEvent> &events) const {
    std::vector<std::string> chunks(1);
    for (const auto &event : events) {
        auto line = encodeLine(event);
        line += '\n';
        if (line.size() > kMaximumFileSize) {
            continue;
        }
        if (chunks.back().size() + line.size() > kMaximumFileSize) {
            chunks.emplace_back();
            if (chunks.size() == 3) {
                chunks.erase(chunks.begin());
            }
        }
        chunks.back() += line;
    }
    // Each step deletes only what an earlier successful write holds again: on a full disk the old
    // files stay (some events may then be in both, none is lost).
    std::error_code ignored;
    if (chunks.size() == 2 && !writeFileAtomically(file(kOlderEventsFile), chunks.front())) {
        return;
    }
    if (!chunks.back().empty()) {
        if (!writeFileAtomically(file(kEventsFile), chunks.back())) {
            return;
        }
    } else {
        std::filesystem::remove(file(kEventsFile), ignored);
    }
    if (chunks.size() == 1) {
        std::filesystem::remove(file(kOlderEventsFile), ignored);
    }
}

void DebugLogStore::flush() {
    const auto pending = log_.takePending();
    if (pending.empty()) {
        return;
    }
    std::string bytes;
    for (const auto &event : pending) {
        bytes += encodeLine(event);
        bytes += '\n';
    }
    rotateIfNeeded(bytes.size());
    append(bytes);
}

void DebugLogStore::rotateIfNeeded(std::uintmax_t incomingBytes) const {
    std::error_code error;
    const auto size = std::filesystem::file_size(file(kEventsFile), error);
    if (error || size == 0 || size + incomingBytes <= kMaximumFileSize) {
        return;
    }
    std::filesystem::remove(file(kOlderEventsFile), error);
    std::filesystem::rename(file(kEventsFile), file(kOlderEventsFile), error);
}

void DebugLogStore::append(std::string_view bytes) {
    const auto path = file(kEventsFile);
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                    kOwnerOnlyFile);
    }
    if (fd < 0) {
        persistenceFailed("append", errno);
        return;
    }
    struct stat status {};
    const off_t size = ::fstat(fd, &status) == 0 ? status.st_size : -1;
    const bool lineBreakFirst = size > 0 && endsMidLine(fd, size);
    const bool written = (!lineBreakFirst || writeAll(fd, "\n")) && writeAll(fd, bytes);
    if (!written && size >= 0) {
        // A short write (a full disk) would leave a fragment that swallows the next line.
        (void)::ftruncate(fd, size);
    }
    ::close(fd);
}

std::string DebugLogStore::encodeLine(const DebugEvent &event) {
    OrderedJson object;
    object["time"] = std::chrono::duration<double>(event.date.time_since_epoch()).count();
    object["name"] = event.name;
    object["level"] = rawValue(event.level);
    auto fields = OrderedJson::array();
    auto withheld = OrderedJson::array();
    for (const auto &field : event.fields) {
        if (field.isSensitive) {
            const auto length = field.withheldLength.value_or(graphemeCount(field.value));
            withheld.push_back(OrderedJson::array({field.key, std::to_string(length)}));
        } else {
            fields.push_back(OrderedJson::array({field.key, field.value}));
        }
    }
    object["fields"] = std::move(fields);
    if (!withheld.empty()) {
        object["withheld"] = std::move(withheld);
    }
    // Invalid UTF-8 from a caller becomes U+FFFD instead of costing the event.
    return object.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::optional<DebugEvent> DebugLogStore::decodeLine(std::string_view line) {
    const auto json = parseJson(line);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    const auto seconds = jsonNumber(*json, "time");
    auto name = jsonString(*json, "name");
    const auto levelText = jsonString(*json, "level");
    const auto *fields = jsonMember(*json, "fields");
    const auto *withheld = jsonMember(*json, "withheld");
    if (!seconds || !fitsWallClock(*seconds) || !name || !levelText || fields == nullptr ||
        !fields->is_array() || (withheld != nullptr && !withheld->is_array())) {
        return std::nullopt;
    }
    const auto level = parseDebugEventLevel(*levelText);
    if (!level) {
        return std::nullopt;
    }
    // Microseconds: the double of seconds since 1970 carries them exactly.
    const auto micros = std::chrono::microseconds{std::llround(*seconds * 1e6)};
    DebugEvent event{WallTime(std::chrono::duration_cast<WallClock::duration>(micros)),
                     std::move(*name),
                     *level,
                     {}};
    for (const auto &entry : *fields) {
        std::string value;
        if (auto key = twoStrings(entry, value)) {
            event.fields.push_back({std::move(*key), std::move(value), false, std::nullopt});
        }
    }
    if (withheld != nullptr) {
        for (const auto &entry : *withheld) {
            std::string lengthText;
            auto key = twoStrings(entry, lengthText);
            const auto length = key ? withheldLength(lengthText) : std::nullopt;
            if (length) {
                event.fields.push_back({std::move(*key), std::string{}, true, length});
            }
        }
    }
    return event;
}

} // namespace tavlo
