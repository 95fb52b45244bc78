// The served classes on the session bus: a client of its own connection
// calls them as another program would; and RegServer / UnregServer write and
// remove the bus activation file. The program runs itself again under a bus
// of its own (dbus-run-session) with a data folder of its own, from which
// that bus reads its activation files: however it is started, it touches
// neither the user's bus nor the user's data folder.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "examples/plantexample.h"
#include "items/itemfactory.h"
#include "shell/dbusadaptors.h"
#include "shell/dbusregistration.h"
#include "shell/servedclasses.h"
#include "shell/svapp.h"
#include "suite/channelbaseserver.h"
#include "tests/common/filefaults.h"

namespace {

// The variable tells the second run from the first: it is set before the fork and inherited
// through dbus-run-session. Without it each run would start another.
constexpr char kOwnBus[] = "SKENVAR_TEST_OWN_BUS";

// Before main(): unless this is already the run under the program's own
// bus, start that run and end with its verdict.
const bool kUnderOwnBus = [] {
    // Only presence counts, not the value. The run under its own bus leaves here with true; the
    // first run never returns from this lambda, since every later path ends in _Exit and main() is
    // never reached.
    if (std::getenv(kOwnBus)) return true;
    std::error_code error;
    const std::filesystem::path tmp = std::filesystem::temp_directory_path(error);
    // mkdtemp writes over the six X's in place, so the template has to sit in a writable string.
    // The "test_dbus." prefix is checked again by the last test before it writes to the data
    // folder.
    std::string folder = (error ? std::filesystem::path("/tmp") : tmp) / "test_dbus.XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::perror("test_dbus: cannot make a data folder");
        std::_Exit(1);
    }
    std::filesystem::create_directories(folder + "/dbus-1/services", error);
    // The link gives the absolute path of the running binary, so the second run starts the same
    // file even if the first was started by a relative name or through PATH.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error);
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(cmdline), {}};
    std::vector<std::string> args{"dbus-run-session", "--", self};
    // Each argument in cmdline ends with a NUL. The search starts at the first one, which skips
    // the old program name. For "t\0--x\0" at is 1 and end is 5, so "--x" is taken; then at + 1
    // equals the size, 6, and the loop ends. An empty argument is kept as an empty string.
    for (size_t at = all.find('\0'); at != std::string::npos && at + 1 < all.size();) {
        const size_t end = all.find('\0', at + 1);
        args.push_back(all.substr(at + 1, end - at - 1));
        at = end;
    }
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must not grow or change until execvp
    // has used them.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    ::setenv(kOwnBus, "1", 1);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(argv[0], argv.data());
        std::perror("test_dbus: cannot start dbus-run-session (scripts/setup installs dbus)");
        // Reached only when execvp fails. The child has to end here, or it would go on to the
        // parent's waiting and cleanup; 127 is the shell's code for a command that could not be
        // found.
        std::_Exit(127);
    }
    int status = 0;
    // A signal may interrupt the wait, which is then repeated. The test for child > 0 matters
    // after a failed fork: waitpid with -1 would wait for any child.
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The second run and its bus use this folder, so it goes only after the wait has ended.
    std::filesystem::remove_all(folder, error);
    if (child < 0) std::_Exit(1);
    // An exit code passes through unchanged; death by a signal becomes 128 plus its number as in a
    // shell, so signal 11 gives 139.
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}();

// Qt allows one application object per process, while several tests here need one. The first
// caller makes it and later calls return at once.
void EnsureApp() {
    if (QCoreApplication::instance()) return;
    // QApplication keeps references to argc and argv for its whole life, so all three must be
    // static rather than locals of this call.
    static int argc = 1;
    static char name[] = "test_dbus";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Server and client share one process and one thread but use two bus connections. SetUp builds
// from the bottom up: example files, loaded base, host functions, registry, bus, client.
class BusTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(kUnderOwnBus);
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        // The example project has to be on disk before LoadChannelBase reads it from the same
        // folder.
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
        auto server = MakeCom<CChannelBaseServer>();
        int32_t code = -1;
        ASSERT_EQ(server->LoadChannelBase(1, m_dir.filePath(plantexample::kProjectFolder),
                                          plantexample::kChannelBase, &code),
                  S_OK);
        ASSERT_EQ(code, kLoadOk);
        m_server = server.As<IChannelBase>();

        // The hooks capture this and read the fixture's fields when called, not when set. A test
        // can therefore flip m_emulating while the bus is already serving.
        m_host = std::make_shared<CServedHostFunctions>();
        m_host->selectedScreenKind = [] { return 0; };
        m_host->serverChannels = [this] { return m_server; };
        m_host->hasServer = [] { return true; };
        m_host->emulating = [this] { return m_emulating; };
        // Writes are recorded instead of reaching the loaded server, so a test can count exactly
        // what the served object let through.
        m_host->writeChannelValue = [this](uint16_t channel, uint8_t attribute, uint32_t value) {
            m_written.push_back({value, channel, attribute, 0});
            return S_OK;
        };
        // The registry is filled first because Start is handed it to serve from.
        ASSERT_TRUE(RegisterServedClasses(m_registry, m_host));
        QString why;
        ASSERT_TRUE(m_bus.Start(m_registry, QDBusConnection::sessionBus(), &why))
            << why.toStdString();
        // sessionBus() returns the process's shared connection, which the served side uses. A
        // connection under a name of its own gives the client a separate identity on the bus.
        m_client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client")));
        ASSERT_TRUE(m_client->isConnected());
    }
    // Runs even when an assertion in SetUp failed, so m_client may still be null here; reset()
    // accepts that.
    void TearDown() override {
        m_bus.Stop();
        // QDBusConnection is a counted handle. This copy is dropped before the name is, so the
        // connection closes and the next test's "client" is a new one.
        m_client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        UnregisterServedClasses(m_registry);
    }

    // Calls a method as another program: over the bus, the event loop
    // running meanwhile so that the served object can answer.
    QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& args = {}) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(servedbus::kService, path, interface, method);
        message.setArguments(args);
        // A plain blocking call would stop the thread that must also produce the answer, and would
        // run into the 10000 ms limit. A timeout or refusal comes back as an error message, which
        // is why tests check the reply's type first.
        return m_client->call(message, QDBus::BlockWithGui, 10000);
    }

    // Members are destroyed in reverse order, so this folder is removed last, after the bus, the
    // registry and the server loaded from it.
    QTemporaryDir m_dir;
    ComPtr<IChannelBase> m_server;
    std::shared_ptr<CServedHostFunctions> m_host;
    bool m_emulating = false;
    std::vector<DataLinkValueRec> m_written;
    ClassRegistry m_registry;
    CServedBus m_bus;
    std::unique_ptr<QDBusConnection> m_client;
};

TEST_F(BusTest, AClientGetsTheExampleBasesObjectsAndChannelsThroughBaseSkv) {
    QDBusMessage reply =
        Call(servedbus::kBaseSkvPath, servedbus::kBaseSkvInterface, QStringLiteral("GetObjects"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_EQ(reply.arguments().size(), 2);
    EXPECT_EQ(reply.arguments()[0].toInt(), 0);
    // A list of structures arrives still marshalled; qdbus_cast unpacks it into the registered
    // type, which a plain QVariant conversion would not do.
    const auto objects = qdbus_cast<QList<BusObject>>(reply.arguments()[1]);
    ASSERT_EQ(objects.size(), 2);
    EXPECT_EQ(objects[0].name, QStringLiteral("Boiler"));
    EXPECT_EQ(objects[1].name, QStringLiteral("Tank"));

    // The object goes back just as it was received, so its type is tested in both directions over
    // the bus.
    reply = Call(servedbus::kBaseSkvPath, servedbus::kBaseSkvInterface,
                 QStringLiteral("GetObjectChannels"), {QVariant::fromValue(objects[0])});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const auto channels = qdbus_cast<QList<BusChannel>>(reply.arguments()[1]);
    ASSERT_EQ(channels.size(), 2);
    EXPECT_EQ(channels[0].name, QStringLiteral("Temp"));
    EXPECT_EQ(channels[0].channel, 10);
    EXPECT_EQ(channels[0].maximum, 150.0);
    EXPECT_EQ(channels[1].name, QStringLiteral("Pump"));
    EXPECT_EQ(channels[1].flags & kChannelDiscrete, kChannelDiscrete);

    // A count the client asks for is bounded.
    reply = Call(servedbus::kBaseSkvPath, servedbus::kBaseSkvInterface,
                 QStringLiteral("GetChannelRecords"), {1, 1 << 30});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    // The request for 1 << 30, that is 1073741824 records, is answered normally with a list cut to
    // exactly kMaxRecords, not refused with an error.
    EXPECT_EQ(qdbus_cast<QList<BusChannel>>(reply.arguments()[1]).size(), servedbus::kMaxRecords);
}

TEST_F(BusTest, ValuesFromTheBusReachTheServerOnlyInEmulation) {
    // One value for channel 11; the second half of the test finds that number again in m_written.
    const QList<BusValue> values{{1u, 11, 0}};
    const QVariant arg = QVariant::fromValue(values);
    QDBusMessage reply = Call(servedbus::kDataLinkPath, servedbus::kDataLinkInterface,
                              QStringLiteral("ForwardChannelValues"), {arg});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // Outside emulation the call still gets a normal reply, not a bus error. The refusal shows in
    // the result, 1 instead of 0, and in nothing having been written.
    EXPECT_EQ(reply.arguments()[0].toInt(), 1);
    EXPECT_TRUE(m_written.empty());

    // The same argument is sent again, so the flag alone accounts for the different outcome.
    m_emulating = true;
    reply = Call(servedbus::kDataLinkPath, servedbus::kDataLinkInterface,
                 QStringLiteral("ForwardChannelValues"), {arg});
    EXPECT_EQ(reply.arguments()[0].toInt(), 0);
    ASSERT_EQ(m_written.size(), 1u);
    EXPECT_EQ(m_written[0].channel, 11);

    reply = Call(servedbus::kOcxBindsPath, servedbus::kOcxBindsInterface, QStringLiteral("Bind"));
    EXPECT_EQ(reply.arguments().value(0).toInt(), 0);
}

// ----- registration -----

TEST(ServerRegistration, ExecLineQuotesThePathAndRefusesWhatTheFileCannotCarry) {
    struct Case {
        const char* path;
        const char* exec;
    };
    // Two layers of quoting apply. Single quotes keep spaces, $ and backticks literal, and an
    // inner quote becomes '\''. The file format then doubles each backslash, giving '\\'' in the
    // file. Without the doubling, \s and \n in a path would be read as a space and a line break.
    const Case cases[] = {
        {"/opt/skenvar/bin/skenvar", "'/opt/skenvar/bin/skenvar'"},
        {"/home/a b/$HOME/`x`/skenvar", "'/home/a b/$HOME/`x`/skenvar'"},
        {"/home/o'neil/skenvar", "'/home/o'\\\\''neil/skenvar'"},
        {"/opt/a\\s\\n/skenvar", "'/opt/a\\\\s\\\\n/skenvar'"},
    };
    for (const Case& c : cases) {
        const QString text = dbusregistration::ServiceFileText(QString::fromUtf8(c.path));
        // The line breaks at both ends make this a match of the whole Exec line, so nothing can
        // stand before the path or after -Embedding.
        EXPECT_TRUE(text.contains(QStringLiteral("\nExec=") + QString::fromUtf8(c.exec) +
                                  QStringLiteral(" -Embedding\n")))
            << text.toStdString();
        EXPECT_TRUE(text.startsWith(QStringLiteral("[D-BUS Service]\nName=com.velmora.Skenvar\n")));
    }
    // Refusal is an empty text: first for a relative path, then for a path whose line break would
    // end the Exec line and add a second one.
    EXPECT_TRUE(dbusregistration::ServiceFileText(QStringLiteral("skenvar")).isEmpty());
    EXPECT_TRUE(dbusregistration::ServiceFileText(QStringLiteral("/a\nExec=/bin/sh")).isEmpty());

    // Starts empty and is passed in, so these checks neither read nor change the process's own
    // environment.
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), QStringLiteral("/home/u"));
    EXPECT_EQ(dbusregistration::ServicesFolder(env),
              QStringLiteral("/home/u/.local/share/dbus-1/services"));
    // A relative XDG_DATA_HOME is ignored and the folder under HOME is used, as if the variable
    // were unset; the absolute one below takes over.
    env.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("relative/data"));
    EXPECT_EQ(dbusregistration::ServicesFolder(env),
              QStringLiteral("/home/u/.local/share/dbus-1/services"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/x/data"));
    EXPECT_EQ(dbusregistration::ServicesFolder(env), QStringLiteral("/x/data/dbus-1/services"));
}

TEST(ServerRegistration, RegServerAndUnregServerWriteAndRemoveTheFileThenEnd) {
    EnsureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Kept because later tests in this process rely on the original folder. A null array means the
    // variable was unset, which differs from set but empty; the end of the test uses that to
    // choose between unsetting and restoring.
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    const QString file =
        dir.filePath(QStringLiteral("dbus-1/services/com.velmora.Skenvar.service"));
    RegisterItemForms();

    SvAppOptions options;
    options.showSplash = false;
    options.profilePath = dir.filePath(QStringLiteral("profile.ini"));
    {
        CSvApp app(options);
        // False means there is nothing to run: the switch was carried out within InitInstance, no
        // frame was made, and the outcome is left in EndNote.
        EXPECT_FALSE(app.InitInstance({QStringLiteral("-RegServer")}));
        EXPECT_EQ(app.Frame(), nullptr);
        EXPECT_TRUE(app.EndNote().contains(file)) << app.EndNote().toStdString();
    }
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    written.close();
    // CSvApp runs inside the test here, so the registered path is that of the test binary. It is
    // compared in its quoted form because that is how it is written.
    EXPECT_TRUE(
        text.contains(QStringLiteral("Exec=") +
                      dbusregistration::QuoteExecArgument(QCoreApplication::applicationFilePath())))
        << text.toStdString();

    {
        // A failed removal is told and leaves the file.
        InjectedFileFault fault(FileOp::Remove);
        // The fault is declared before the application and so outlives it, covering the whole
        // attempt. The switch is given with a slash here, with a dash above; both forms are
        // accepted.
        CSvApp app(options);
        EXPECT_FALSE(app.InitInstance({QStringLiteral("/UnregServer")}));
        EXPECT_TRUE(app.EndNote().startsWith(QStringLiteral("cannot remove")));
        EXPECT_TRUE(QFile::exists(file));
    }
    {
        // The fault ended with its block, so the same switch now succeeds on the file the failed
        // attempt left.
        CSvApp app(options);
        EXPECT_FALSE(app.InitInstance({QStringLiteral("/UnregServer")}));
        EXPECT_TRUE(app.EndNote().contains(QStringLiteral("no longer registered")));
    }
    EXPECT_FALSE(QFile::exists(file));
    // Nothing to remove is no failure.
    EXPECT_TRUE(dbusregistration::UnregisterServer(QFileInfo(file).path()));

    // A failed write leaves no file behind.
    {
        InjectedFileFault fault(FileOp::Write);
        QString error;
        EXPECT_FALSE(dbusregistration::RegisterServer(QStringLiteral("/opt/skenvar"),
                                                      QFileInfo(file).path(), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(file));
    if (previous.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previous);
}

// The program itself writes and removes the file with no display to open.
TEST(ServerRegistration, TheProgramRegistersAndUnregistersWithoutADisplay) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These variables lead Qt to a display or platform plugin. With them gone, a program that
    // needed a window system to register would fail here.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    const QString file =
        dir.filePath(QStringLiteral("dbus-1/services/com.velmora.Skenvar.service"));
    // The order matters: the second pass removes the file the first one wrote, and both share one
    // data folder.
    for (const QString& option : {QStringLiteral("-RegServer"), QStringLiteral("-UnregServer")}) {
        SCOPED_TRACE(option.toStdString());
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(SKENVAR_PROGRAM), {option});
        // False when the program could not be started as well as when it ran past 60 seconds.
        ASSERT_TRUE(program.waitForFinished(60000));
        const QByteArray said = program.readAllStandardError();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << said.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << said.toStdString();
        // One comparison serves both passes: the file must exist after -RegServer and must be gone
        // after -UnregServer.
        EXPECT_EQ(QFile::exists(file), option == QStringLiteral("-RegServer"))
            << said.toStdString();
    }
}

TEST(ServedProcess, StartedByTheBusItServesWithoutAWindow) {
    EnsureApp();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RegisterItemForms();
    SvAppOptions options;
    options.showSplash = false;
    options.profilePath = dir.filePath(QStringLiteral("profile.ini"));
    options.serveOnBus = true;
    CSvApp app(options);
    // Unlike the registration switches, the activation switch returns true: the program is to go
    // on running, serving the bus with no frame.
    ASSERT_TRUE(app.InitInstance({dbusregistration::kActivationSwitch}));
    EXPECT_EQ(app.Frame(), nullptr);
    ASSERT_NE(app.ServedBus(), nullptr);
    EXPECT_TRUE(app.ServedBus()->IsServing());

    QDBusConnection client =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("served"));
    QDBusMessage message = QDBusMessage::createMethodCall(
        servedbus::kService, servedbus::kBaseSkvPath, servedbus::kBaseSkvInterface,
        QStringLiteral("GetChannelCount"));
    message.setArguments({1});
    const QDBusMessage reply = client.call(message, QDBus::BlockWithGui, 10000);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // Nothing is open: nothing to answer, and a zero count.
    EXPECT_EQ(reply.arguments().value(0).toInt(), 1);
    EXPECT_EQ(reply.arguments().value(1).toInt(), 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("served"));
}

// The bus itself starts the program the file names, however odd its path.
TEST(ServerRegistration, TheBusStartsTheProgramTheFileNames) {
    EnsureApp();
    // The bus of the test reads its activation files from the data folder
    // it was started with: the program's own.
    const QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    // RegisterServer writes below this folder, so the test stops unless it is the temporary one
    // made before main(). This also fails if an earlier test did not restore the variable.
    ASSERT_TRUE(QFileInfo(dataHome).fileName().startsWith(QStringLiteral("test_dbus.")))
        << dataHome.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name holds a quote, spaces, a backslash before s and a dollar sign, so each quoting rule
    // has to survive the bus's own parsing.
    const QString folder = dir.filePath(QStringLiteral("o'dd \\s $x"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString marker = dir.filePath(QStringLiteral("started"));
    const QString program = folder + QStringLiteral("/skenvar");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes its arguments one level above its own folder, which is the marker path. It
    // finds that place from $0, so a path garbled on the way would leave no marker there.
    script.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/../started\"\n");
    // Closing flushes the text to disk before the bus can run the script.
    script.close();
    ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner));
    const QString services = dataHome + QStringLiteral("/dbus-1/services");
    QString error;
    ASSERT_TRUE(dbusregistration::RegisterServer(program, services, &error)) << error.toStdString();

    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString daemon = QStringLiteral("org.freedesktop.DBus");
    // Makes the bus read its activation files again, since this one was written after it started.
    // The call blocks, so the reload is answered before the start is asked for.
    bus.call(QDBusMessage::createMethodCall(daemon, QStringLiteral("/org/freedesktop/DBus"), daemon,
                                            QStringLiteral("ReloadConfig")));
    QDBusMessage start =
        QDBusMessage::createMethodCall(daemon, QStringLiteral("/org/freedesktop/DBus"), daemon,
                                       QStringLiteral("StartServiceByName"));
    // The flags argument is an unsigned 32-bit number on the bus; a plain 0 would be sent as a
    // signed one and not match the method's signature.
    start.setArguments({servedbus::kService, 0u});
    // The stand-in program ends without taking the name: the start itself
    // is what counts, not the bus's answer.
    const QDBusPendingCall pending = bus.asyncCall(start);
    // Waits up to 250 times 20 ms, about 5 seconds, and stops as soon as the marker appears.
    for (int i = 0; i < 250 && !QFile::exists(marker); ++i) QTest::qWait(20);
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    // echo ends its line with a break, hence trimmed(). An exact match shows that no piece of the
    // odd path was split off into an extra argument.
    EXPECT_EQ(started.readAll().trimmed(), QByteArray("-Embedding"));
    EXPECT_TRUE(dbusregistration::UnregisterServer(services));
}

}  // namespace
