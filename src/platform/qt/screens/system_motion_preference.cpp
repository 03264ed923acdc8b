#include "platform/qt/screens/system_motion_preference.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace tavlo {

namespace {

constexpr int kReadTimeoutMilliseconds = 500;
const char *const kSchema = "org.gnome.desktop.interface";
const char *const kKey = "enable-animations";

[[nodiscard]] QString kdeGlobalsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kdeglobals");
}

} // namespace

bool SystemMotionPreference::gnomeValueReducesMotion(const QString &value) {
    auto trimmed = value.trimmed();
    trimmed.remove(QLatin1Char('\''));
    return trimmed.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0;
}

SystemMotionPreference::SystemMotionPreference(QObject *parent) : QObject(parent) {
    const auto gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (!gsettings.isEmpty()) {
        QProcess read;
        read.start(gsettings, {QStringLiteral("get"), kSchema, kKey});
        if (read.waitForFinished(kReadTimeoutMilliseconds) && read.exitCode() == 0) {
            gnomeReduces_ = gnomeValueReducesMotion(QString::fromUtf8(read.readAllStandardOutput()));
        }
        // Changes arrive as lines "enable-animations: false".
        monitor_ = new QProcess(this);
        connect(monitor_, &QProcess::readyReadStandardOutput, this, [this] {
            while (monitor_->canReadLine()) {
                const auto line = QString::fromUtf8(monitor_->readLine());
                const auto colon = line.indexOf(QLatin1Char(':'));
                if (colon > 0) {
                    setValues(gnomeValueReducesMotion(line.mid(colon + 1)), kdeReduces_);
                }
            }
        });
        monitor_->start(gsettings, {QStringLiteral("monitor"), kSchema, kKey});
    }
    readKde();
    watcher_ = new QFileSystemWatcher(this);
    if (QFileInfo::exists(kdeGlobalsPath())) {
        watcher_->addPath(kdeGlobalsPath());
    }
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this](const QString &path) {
        readKde();
        // Editors replace the file: watch the new one.
        if (!watcher_->files().contains(path) && QFileInfo::exists(path)) {
            watcher_->addPath(path);
        }
    });
}

SystemMotionPreference::~SystemMotionPreference() {
    if (monitor_ != nullptr) {
        monitor_->disconnect(this);
        monitor_->kill();
        monitor_->waitForFinished(kReadTimeoutMilliseconds);
    }
}

void SystemMotionPreference::readKde() {
    const QSettings settings(kdeGlobalsPath(), QSettings::IniFormat);
    const auto factor = settings.value(QStringLiteral("KDE/AnimationDurationFactor"));
    auto reduces = false;
    if (factor.isValid()) {
        bool ok = false;
        const auto value = factor.toString().toDouble(&ok);
        reduces = ok && value == 0;
    }
    setValues(gnomeReduces_, reduces);
}

void SystemMotionPreference::setValues(bool gnome, bool kde) {
    const auto before = reducesMotion();
    gnomeReduces_ = gnome;
    kdeReduces_ = kde;
    if (before != reducesMotion()) {
        changed_.notify(reducesMotion());
    }
}

} // namespace tavlo
