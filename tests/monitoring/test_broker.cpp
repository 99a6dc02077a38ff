/*
 * Runs a real mosquitto as a child process and records, through a libmosquitto client, what it
 * delivers. The constructor lays out in one folder what the broker reads (certificates, passwords,
 * an access file if wanted, configuration), picks three ports and then starts it; a later Stop and
 * Start use the same folder and ports, so clients find the broker again. The client's callbacks
 * run on the library's network thread and share the message list and the subscribed flag with the
 * test's thread under one mutex, and a condition variable wakes whoever waits for a change.
 */
#include "tests/monitoring/test_broker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/child_process.h"

namespace kestrane::monitoring::testing {
namespace {

// A port below the system's ephemeral range, so that no outgoing
// connection takes it while the broker is stopped and started again.
int FreePort() {
    static std::mt19937 random(std::random_device{}());
    // Linux hands out ephemeral ports from 32768 up by default, so 32000 as the upper end keeps
    // the range below them.
    std::uniform_int_distribution<int> ports(20000, 32000);
    for (int tries = 0; tries < 100; ++tries) {
        const int port = ports(random);
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        // Binding is enough to learn whether the port is taken; the close gives it back, so that
        // mosquitto can bind it later.
        const bool free = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(listener);
        if (free) return port;
    }
    throw std::runtime_error("no free port");
}

// Tries only the TCP connection, without an MQTT or TLS handshake, so one probe serves the plain
// and the TLS listeners alike.
bool Accepts(int port) {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool accepted = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return accepted;
}

void Run(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    const kestrane::testing::ChildRun run = kestrane::testing::RunChild(program, arguments);
    if (run.exitCode != 0) throw std::runtime_error(program.string() + " failed: " + run.err);
}

void InitialiseMosquitto() {
    static std::once_flag once;
    // Each Watcher's constructor comes through here, and the library is still initialised once per
    // process.
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// Rules after a "user" line hold for that account until the next "user" line, while "pattern"
// lines hold for every account, with %u replaced by its name: alice may write
// kestrane/test-site/command/alice and read kestrane/test-site/reply/alice.
std::string AccessFile(BrokerAccess access, const std::string& site) {
    const std::string under = "kestrane/" + site + "/";
    std::string panel = "user " + std::string(kPanelUser) + "\n";
    if (access == BrokerAccess::kPanelWritesCommands) {
        panel += "topic write " + under + "#\n";
    } else {
        // Listed leaf by leaf, since a single "#" would take in command/ as well.
        for (const char* leaf : {"availability", "state", "events", "reply/#"})
            panel += "topic write " + under + leaf + "\n";
    }
    panel += "topic read " + under + "command/#\n";
    return panel + "user " + kWatcherUser + "\ntopic read kestrane/#\n" +
           "pattern write kestrane/+/command/%u\npattern read kestrane/+/reply/%u\n";
}

}  // namespace

TestBroker::TestBroker(const std::filesystem::path& folder, BrokerAccess access, const std::string& site)
    : folder_(folder) {
    std::filesystem::create_directories(folder_ / "store");
    Run("/bin/bash", {KESTRANE_TEST_PKI_SCRIPT, folder_.string()});
    const std::string passwords = (folder_ / "passwords").string();
    // Only the first call has -c, which creates the file anew; on a later call it would drop the
    // accounts already added. With -b the password comes from the command line instead of a
    // prompt.
    Run(KESTRANE_MOSQUITTO_PASSWD, {"-c", "-b", passwords, kPanelUser, kPanelPassword});
    Run(KESTRANE_MOSQUITTO_PASSWD, {"-b", passwords, kWatcherUser, kWatcherPassword});
    Run(KESTRANE_MOSQUITTO_PASSWD, {"-b", passwords, kAlice, kAlicePassword});
    Run(KESTRANE_MOSQUITTO_PASSWD, {"-b", passwords, kBob, kBobPassword});
    if (access != BrokerAccess::kEveryone) {
        std::ofstream(folder_ / "access") << AccessFile(access, site);
    }
    plainPort_ = FreePort();
    tlsPort_ = FreePort();
    elsewherePort_ = FreePort();
    // A mosquitto started as root changes to an account of its own unless told otherwise, and
    // might then be unable to use this folder; naming the current user prevents that.
    const passwd* self = getpwuid(getuid());
    std::ofstream conf(folder_ / "mosquitto.conf");
    // With per_listener_settings false, the password and access files hold for all three
    // listeners. The certificate lines belong to the listener line before them, so the first
    // listener stays without TLS.
    conf << "user " << (self ? self->pw_name : "root") << "\n"
         << "per_listener_settings false\nallow_anonymous false\n"
         << "password_file " << passwords << "\n"
         << (access == BrokerAccess::kEveryone ? "" : "acl_file " + (folder_ / "access").string() + "\n")
         << "persistence true\npersistence_location " << (folder_ / "store").string() << "/\n"
         << "log_dest file " << (folder_ / "broker.log").string() << "\nlog_type all\n"
         << "listener " << plainPort_ << " 127.0.0.1\n"
         << "listener " << tlsPort_ << " 127.0.0.1\n"
         << "cafile " << CaFile().string() << "\ncertfile " << (folder_ / "broker.pem").string() << "\nkeyfile "
         << (folder_ / "broker.key").string() << "\n"
         << "listener " << elsewherePort_ << " 127.0.0.1\n"
         << "cafile " << CaFile().string() << "\ncertfile " << (folder_ / "elsewhere.pem").string() << "\nkeyfile "
         << (folder_ / "elsewhere.key").string() << "\n";
    // Closed before the start so that the whole text is on file when mosquitto reads it.
    conf.close();
    Start();
}

TestBroker::~TestBroker() {
    // The guard matters: kill with -1 would signal every process this user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void TestBroker::Start() {
    // Made before the fork, because a child of a process with several threads, such as a
    // Watcher's, must not allocate memory before its exec.
    const std::string conf = (folder_ / "mosquitto.conf").string();
    pid_ = fork();
    if (pid_ == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execl(KESTRANE_MOSQUITTO, KESTRANE_MOSQUITTO, "-c", conf.c_str(), nullptr);
        // _exit skips the exit handlers and stream buffers copied from the test process; the
        // parent notices the end in its loop below.
        _exit(127);
    }
    // 100 tries with 50 ms between them give the broker about five seconds to open all three
    // ports.
    for (int i = 0; i < 100; ++i) {
        if (Accepts(plainPort_) && Accepts(tlsPort_) && Accepts(elsewherePort_)) return;
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            // waitpid has just reaped the child, so its number may go to another process;
            // forgetting it keeps Stop and the destructor from signalling that one.
            pid_ = -1;
            throw std::runtime_error("mosquitto ended at start:\n" + Log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("mosquitto did not listen:\n" + Log());
}

void TestBroker::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Waits for the real end, so that a following Start meets a finished store and released ports.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string TestBroker::Log() const {
    std::ifstream log(folder_ / "broker.log");
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
}

Watcher::Watcher(int port, const std::string& clientId) {
    InitialiseMosquitto();
    // The false asks for a session that outlives the connection: the broker keeps the subscription
    // and queues QoS 1 messages under this client id while the watcher is away. The last argument
    // comes back to the callbacks as `self`.
    client_ = mosquitto_new(clientId.c_str(), false, this);
    mosquitto_username_pw_set(client_, kWatcherUser, kWatcherPassword);
    mosquitto_connect_callback_set(client_, OnConnect);
    mosquitto_message_callback_set(client_, OnMessage);
    // A fixed delay of one second, without back-off, so that the network thread is soon back after
    // a broker restart.
    mosquitto_reconnect_delay_set(client_, 1, 1, false);
    if (mosquitto_connect(client_, "127.0.0.1", port, 5) != MOSQ_ERR_SUCCESS)
        throw std::runtime_error("watcher cannot connect");
    // Still in time: the broker's answers are processed only once the loop thread starts on the
    // next line.
    mosquitto_subscribe_callback_set(client_, OnSubscribe);
    mosquitto_loop_start(client_);
    std::unique_lock lock(mutex_);
    // Waits for the broker's acknowledgement of the subscription, so a message published after the
    // constructor returns is not missed.
    if (!changed_.wait_for(lock, std::chrono::seconds(10), [this] { return subscribed_; })) {
        throw std::runtime_error("watcher was not subscribed");
    }
}

void Watcher::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto& watcher = *static_cast<Watcher*>(self);
    {
        const std::lock_guard lock(watcher.mutex_);
        watcher.subscribed_ = true;
    }
    watcher.changed_.notify_all();
}

Watcher::~Watcher() {
    mosquitto_disconnect(client_);
    // The disconnect before it lets the network thread finish, and loop_stop without force joins
    // it. Only then may the client be destroyed, since callbacks use both it and this object.
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
}

void Watcher::OnConnect(mosquitto* client, void*, int rc) {
    // Subscribing here rather than in the constructor repeats it after each reconnection. The
    // broker then sends retained messages again, so the list can hold the same one twice.
    if (rc == 0) mosquitto_subscribe(client, nullptr, "kestrane/#", 1);
}

void Watcher::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto& watcher = *static_cast<Watcher*>(self);
    {
        const std::lock_guard lock(watcher.mutex_);
        // Topic and payload are copied because the library frees the message after the callback;
        // the payload has a length and no terminating zero.
        watcher.messages_.push_back(
            {message->topic,
             std::string(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen)),
             message->retain});
    }
    watcher.changed_.notify_all();
}

bool Watcher::WaitFor(const std::function<bool(const std::vector<Message>&)>& done, std::chrono::milliseconds longest) {
    std::unique_lock lock(mutex_);
    // `done` runs with the mutex held, so it must look only at the list it is given: calling
    // Messages, On or Last from it would lock the mutex twice. It is tried before the first wait,
    // so messages already there count.
    return changed_.wait_for(lock, longest, [&] { return done(messages_); });
}

std::vector<Message> Watcher::Messages() {
    const std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<Message> Watcher::On(const std::string& topic) {
    std::vector<Message> on;
    for (Message& message : Messages()) {
        // Moving is allowed because Messages returned a copy; the recorded list stays whole.
        if (message.topic == topic) on.push_back(std::move(message));
    }
    return on;
}

std::string Watcher::Last(const std::string& topic) {
    const auto on = On(topic);
    // An empty payload, as sent to clear a retained message, gives "" too.
    return on.empty() ? "" : on.back().payload;
}

std::uint64_t SequenceOf(const std::string& payload) {
    constexpr std::string_view kMember = "{\"sequence\":";
    // The member must open the payload, with no space before it: {"sequence":42,"kind":1} gives
    // 42, as stoull stops at the comma. A payload that opens so but has no number next makes
    // stoull throw.
    if (payload.rfind(kMember, 0) != 0) return 0;
    return std::stoull(payload.substr(kMember.size()));
}

}  // namespace kestrane::monitoring::testing
