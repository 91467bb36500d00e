// A host written from the host block's published layout alone, as a third party would write
// one: it shares no code with the plug-in or with zorhost. The block is handled with plain
// POSIX calls and the layout's literal offsets; only the two entry points come from
// Tervalo.h, whose application object is a C++ class, hence Qt for the frame.
//
//   contract_host --alias NAME [--close-first] [--lock] [--start-at MS]
//
// It creates "/ZorNewVirual" (488 bytes, mode 0600) or opens the one there, writes its own
// bytes into every field (the password from TERVALO_DB_PASSWORD at 63, the alias at 73, a
// value at 484), keeps it mapped or closes it (--close-first), loads the plug-in, opens its
// window, runs the query over March 2026, closes the window, calls SetOldApplication,
// unloads, and prints what it saw as key=value lines.
//
// --lock takes the optional protocol of hosts that share the machine-wide block: a shared
// lock of byte 1 of the block while it has it open (a block nobody holds is a left-over,
// cleared before use), an exclusive lock of byte 0 from writing until the load has returned,
// the password blanked before that lock goes, the block removed by the last holder at exit.
#include "contracts/Tervalo.h"

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlDatabase>
#include <QTableView>
#include <QThread>
#include <QToolButton>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- The block, from its layout --------------------------------------------------

const char *const BlockName = "/ZorNewVirual";
enum { BlockSize = 488, PasswordAt = 63, PasswordWidth = 10, AliasAt = 73, AliasWidth = 30, ValueAt = 484 };

void say(const char *key, const char *value) { std::printf("%s=%s\n", key, value); }
void sayNumber(const char *key, long value) { std::printf("%s=%ld\n", key, value); }

int setByteLock(int fd, int command, short type, off_t byte)
{
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    int result;
    do
        result = fcntl(fd, command, &lock);
    while (result != 0 && errno == EINTR);
    return result;
}

int heldByAnother(int fd)
{
    struct flock probe;
    std::memset(&probe, 0, sizeof probe);
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 1;
    probe.l_len = 1;
    return fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

void fillField(unsigned char *block, int at, int width, const char *text, char pad)
{
    const size_t length = std::strlen(text);
    std::memset(block + at, pad, size_t(width));
    std::memcpy(block + at, text, length < size_t(width) ? length : size_t(width));
}

// The host's own bytes: every byte of its data is something the plug-in must leave alone.
void composeBlock(unsigned char *bytes, const char *alias, const char *password)
{
    for (int i = 0; i < BlockSize; ++i)
        bytes[i] = (unsigned char)(0x41 + i % 53);
    fillField(bytes, PasswordAt, PasswordWidth, password, ' ');
    fillField(bytes, AliasAt, AliasWidth, alias, '\0');
    const uint32_t value = 0xC0FFEE42u;
    std::memcpy(bytes + ValueAt, &value, sizeof value);
}

int readBlock(unsigned char *bytes)
{
    const int fd = shm_open(BlockName, O_RDONLY, 0);
    if (fd < 0)
        return 0;
    const ssize_t got = pread(fd, bytes, BlockSize, 0);
    close(fd);
    return got == BlockSize;
}

struct Block {
    int fd = -1;
    unsigned char *data = nullptr;
    int created = 0;
};

int openBlock(Block *block, int useLocks)
{
    block->fd = shm_open(BlockName, O_RDWR | O_CREAT | O_EXCL, 0600);
    block->created = block->fd >= 0;
    if (block->fd < 0 && errno == EEXIST)
        block->fd = shm_open(BlockName, O_RDWR, 0);
    if (block->fd < 0)
        return 0;
    struct stat info;
    if (fstat(block->fd, &info) != 0 || info.st_uid != geteuid())
        return 0;
    if (useLocks) {
        if (setByteLock(block->fd, F_OFD_SETLKW, F_RDLCK, 1) != 0 || setByteLock(block->fd, F_OFD_SETLKW, F_WRLCK, 0) != 0)
            return 0;
    }
    if (info.st_size < BlockSize && ftruncate(block->fd, BlockSize) != 0)
        return 0;
    void *mapped = mmap(nullptr, BlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, block->fd, 0);
    if (mapped == MAP_FAILED)
        return 0;
    block->data = static_cast<unsigned char *>(mapped);
    // Nobody else holds it: a left-over of a host that ended without removing it.
    if (useLocks && !block->created && !heldByAnother(block->fd))
        std::memset(block->data, 0, BlockSize);
    return 1;
}

void unmapBlock(Block *block)
{
    if (block->data)
        munmap(block->data, BlockSize);
    block->data = nullptr;
}

void closeBlock(Block *block)
{
    unmapBlock(block);
    if (block->fd >= 0)
        close(block->fd);
    block->fd = -1;
}

// ---- The window --------------------------------------------------------------------

class ContractApplication : public TApplication {
public:
    explicit ContractApplication(QMdiArea *area) : m_area(area) {}
    QMdiArea *mdiArea() const override { return m_area; }
    int messageBox(const QString &text, const QString &caption, unsigned) override
    {
        say("box", (caption + QLatin1Char('|') + text).toUtf8().constData());
        return 1;
    }

private:
    QMdiArea *m_area;
};

int g_destroyed = 0;
void destroyNotify() { ++g_destroyed; }

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void runQuery(QWidget *window)
{
    auto *from = window->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"));
    auto *to = window->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"));
    auto *query = window->findChild<QToolButton *>(QStringLiteral("TBtnQuery"));
    auto *grid = window->findChild<QTableView *>(QStringLiteral("DBGrid1"));
    if (!from || !to || !query || !grid)
        return;
    from->setDate(QDate(2026, 3, 1));
    to->setDate(QDate(2026, 3, 31));
    query->click();
    const QDeadlineTimer deadline(60000);
    while (!query->isEnabled() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    settle();
    sayNumber("rows", grid->model() ? grid->model()->rowCount() : -1);
}

} // namespace

int main(int argc, char **argv)
{
    const char *alias = "";
    int closeFirst = 0, useLocks = 0;
    long long startAt = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--alias") && i + 1 < argc)
            alias = argv[++i];
        else if (!std::strcmp(argv[i], "--close-first"))
            closeFirst = 1;
        else if (!std::strcmp(argv[i], "--lock"))
            useLocks = 1;
        else if (!std::strcmp(argv[i], "--start-at") && i + 1 < argc)
            startAt = std::atoll(argv[++i]);
    }
    const char *password = std::getenv("TERVALO_DB_PASSWORD");
    if (!password)
        password = "";
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    if (startAt > 0) {
        const qint64 left = startAt - QDateTime::currentMSecsSinceEpoch();
        if (left > 0)
            QThread::msleep(static_cast<unsigned long>(left));
    }
    unsigned char written[BlockSize];
    composeBlock(written, alias, password);
    Block block;
    if (!openBlock(&block, useLocks)) {
        say("fatal", std::strerror(errno));
        return 2;
    }
    std::memcpy(block.data, written, BlockSize);
    // The locks are the open's: a host that takes them keeps the block open.
    if (closeFirst && !useLocks)
        closeBlock(&block);

    const char *bin = std::getenv("TERVALO_BIN_DIR");
    char library[4096];
    std::snprintf(library, sizeof library, "%s/libTervalo.so", bin ? bin : ".");
    void *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    // The plug-in read the block while it loaded: the password need not wait there any more.
    if (useLocks && block.data) {
        fillField(block.data, PasswordAt, PasswordWidth, "", ' ');
        fillField(written, PasswordAt, PasswordWidth, "", ' ');
        setByteLock(block.fd, F_OFD_SETLK, F_UNLCK, 0);
    }
    if (!handle) {
        say("fatal", dlerror());
        return 2;
    }
    auto callForm = reinterpret_cast<CallFormJhThFXProc>(dlsym(handle, "CallFormJhThFX"));
    auto setOld = reinterpret_cast<SetOldApplicationProc>(dlsym(handle, "SetOldApplication"));

    {
        QMainWindow frame;
        auto *area = new QMdiArea(&frame);
        frame.setCentralWidget(area);
        frame.resize(1000, 700);
        frame.show();
        ContractApplication host(area);
        TGrantCtrl grant;
        std::memset(&grant, 0, sizeof grant);
        grant.QueryFlag[0] = 1;
        grant.QueryFlag[1] = 'Y';
        grant.PrintFlag[0] = 1;
        grant.PrintFlag[1] = 'Y';
        try {
            QWidget *window = callForm(&host, destroyNotify, grant, 0);
            say("window", "1");
            settle();
            // The plug-in's own connection, before a query adds that of its thread.
            QStringList connections = QSqlDatabase::connectionNames();
            connections.sort();
            say("connections", connections.join(QLatin1Char(',')).toUtf8().constData());
            runQuery(window);
        } catch (const std::exception &error) {
            say("error", error.what());
        }
        for (QMdiSubWindow *sub : area->subWindowList())
            sub->close();
        settle();
        sayNumber("destroyed", g_destroyed);
        setOld();
    }
    dlclose(handle);

    unsigned char now[BlockSize];
    const int exists = readBlock(now);
    say("blockExists", exists ? "1" : "0");
    say("blockUnchanged", exists && !std::memcmp(now, written, BlockSize) ? "1" : "0");
    if (exists && !useLocks)
        say("passwordKept", !std::memcmp(now + PasswordAt, written + PasswordAt, PasswordWidth) ? "1" : "0");

    // Blocks outlive their process on Linux: the host removes its own as it goes.
    if (useLocks) {
        struct stat info;
        // The own hold goes first: two hosts that each asked while still holding would both be
        // refused, and neither would remove the block.
        if (block.fd >= 0 && setByteLock(block.fd, F_OFD_SETLK, F_UNLCK, 1) == 0
            && setByteLock(block.fd, F_OFD_SETLK, F_WRLCK, 1) == 0 && fstat(block.fd, &info) == 0
            && info.st_nlink > 0)
            shm_unlink(BlockName);
    } else if (block.created) {
        shm_unlink(BlockName);
    }
    closeBlock(&block);
    return 0;
}
