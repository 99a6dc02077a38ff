/*
 * Carries out one parsed command over the site's MQTT broker and turns the outcome into an exit
 * status. Execute answers help and version at once; for the other verbs LoadSetup reads and checks
 * the files first, and the Setup it returns goes to ShowStatus, Watch or AskSetting, which open
 * their own BrokerLink. A NotSent thrown on the way ends in Execute as a complaint and
 * kExitNotSent, except that Watch catches those of its own connection and tries again. Deadlines
 * are points on the steady clock, so setting the system time does not move them.
 */
#include "monitoring/remote_tool/remote_commands.h"

#include <csignal>
#include <thread>

#include "common/build_identity.h"
#include "common/escaped_text.h"
#include "monitoring/remote_messages.h"
#include "monitoring/remote_tool/broker_link.h"
#include "monitoring/remote_tool/remote_words.h"

namespace kestrane::monitoring::remote_tool {
namespace {

using common::Escaped;
using common::ShownValue;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kWatchRetry{2};
// Watch is not handed the command and its wait, so it has a limit of its own for connecting and
// for subscribing.
constexpr std::chrono::seconds kWatchConnect{10};

// The configuration and the password it names, each file checked as the
// panel checks it.
struct Setup {
    Configuration configuration;
    std::optional<std::string> password;
};

// Throws NotSent at the first problem, so a Setup that is returned has a username, a password if a
// file for one is named, and TLS files that passed their check.
Setup LoadSetup(const Command& command) {
    const std::optional<std::filesystem::path> file =
        command.configFile ? command.configFile : DefaultRemoteConfiguration();
    if (!file) throw NotSent("no configuration folder to find remote.conf in: give --config FILE");
    ReadConfiguration read = LoadConfiguration(*file, true);
    if (!read.configuration) throw NotSent(read.problem);
    Setup setup{*read.configuration, std::nullopt};
    const Configuration& c = setup.configuration;
    // The username is also part of the command and reply topics, so no verb goes on without it.
    if (c.username.empty()) {
        throw NotSent(ShownValue(file->string()) +
                      ": no username line: the operator's broker account is the name commands are given under");
    }
    if (c.passwordFile) {
        ReadPassword password = LoadPassword(*c.passwordFile);
        if (!password.password) throw NotSent(read.passwordFileLine + ": " + password.problem);
        setup.password = std::move(password.password);
    }
    // The three TLS files are optional: one that is not configured is passed over, and one that is
    // configured is checked before any connection is opened.
    for (const auto& [key, tlsFile] : {std::pair{"ca-file", c.caFile}, std::pair{"certificate-file", c.certificateFile},
                                       std::pair{"key-file", c.keyFile}}) {
        if (!tlsFile) continue;
        if (std::string problem = TlsFileProblem(key, *tlsFile); !problem.empty()) throw NotSent(problem);
    }
    return setup;
}

// 16 hex digits from the system's random source: an id no earlier command had.
std::string FreshCommandId() {
    std::optional<std::string> id = RandomHex(8);
    if (!id) throw NotSent("cannot read /dev/urandom for the command's id");
    return *id;
}

// Sends one setting and waits for the reply that carries its id. Connecting and the two
// subscriptions each get the full wait, and publishing and the reply share one more, so with a
// wait of 5 s the deadlines add up to 20 s.
int AskSetting(const Command& command, const Setup& setup, std::ostream& out) {
    const Configuration& c = setup.configuration;
    BrokerLink link(c, setup.password);
    link.Connect(Clock::now() + command.wait);
    // The retained availability first: it tells a site that does not reply.
    link.Subscribe({AvailabilityTopic(c.site)}, Clock::now() + command.wait);
    const std::string replyTopic = ReplyTopic(c.site, c.username);
    // Subscribed before the command is published: a reply sent while nobody is subscribed would be
    // missed.
    link.Subscribe({replyTopic}, Clock::now() + command.wait);
    const std::string id = FreshCommandId();
    Publication publication;
    publication.topic = CommandTopic(c.site, c.username);
    publication.payload = CommandMessage(id, command.setting, command.value, std::chrono::system_clock::now());
    // The broker drops a command it could not deliver within this time, so a panel that connects
    // later does not act on an old one.
    publication.expirySeconds = static_cast<std::uint32_t>(c.commandMaxAge);
    publication.responseTopic = replyTopic;
    publication.correlationData = id;
    const auto deadline = Clock::now() + command.wait;
    // An empty string means the broker took the message; anything else is its reason for refusing.
    if (const std::string refusal = link.Publish(publication, deadline); !refusal.empty()) {
        out << "refused by the broker: " << refusal << " (account " << common::Quoted(c.username) << " may not write "
            << publication.topic << ")\n";
        return common::kExitFailure;
    }
    std::optional<std::string> availability;
    while (const std::optional<Arrival> arrival = link.Next(deadline)) {
        if (arrival->topic == AvailabilityTopic(c.site)) {
            // Kept only for the words about a silent site; a later message replaces an earlier
            // one, so the last known availability is used.
            availability = arrival->payload;
            continue;
        }
        // Correlation data that differs rules a message out before it is parsed. A reply without
        // any is let through, since the id in its payload is checked next.
        if (arrival->topic != replyTopic || (arrival->correlationData && *arrival->correlationData != id)) continue;
        const std::optional<ReadReply> reply = ParseReply(arrival->payload);
        // The reply topic belongs to the account, not to this run, so the answer to another
        // command given under the same username can arrive here. Such a reply, or an unreadable
        // one, does not end the wait.
        if (!reply || reply->id != id) continue;
        out << ReplyWords(*reply, command.setting, command.value) << "\n";
        return ReplyExitStatus(*reply);
    }
    const std::string seconds = std::to_string(command.wait.count()) + " s";
    // Next gives nothing both at the deadline and on a lost connection, and Lost tells them apart.
    // The exit status is the same, because in either case the command went out and its effect is
    // unknown.
    if (link.Lost()) {
        out << "no reply: the connection to the broker " << link.Address() << " was lost after the command was sent\n";
    } else {
        out << "no reply in " << seconds << ": " << SilenceWords(c.site, availability) << "\n";
    }
    return kExitNoReply;
}

void PrintArrival(const Configuration& c, const Arrival& arrival, std::ostream& out) {
    if (arrival.topic == AvailabilityTopic(c.site)) {
        out << "availability: " << Escaped(arrival.payload) << "\n";
    } else if (arrival.topic == StateTopic(c.site)) {
        // A message that cannot be read is still shown, escaped, so the operator sees that
        // something came.
        out << "state: " << StateWords(arrival.payload).value_or("unreadable: " + Escaped(arrival.payload)) << "\n";
    } else if (arrival.topic == EventsTopic(c.site)) {
        out << EntryWords(arrival.payload).value_or("entry unreadable: " + Escaped(arrival.payload)) << "\n";
    }
    // Flushed after each message, so that a pipe or a file shows it at once and not when a buffer
    // fills.
    out.flush();
}

int ShowStatus(const Command& command, const Setup& setup, std::ostream& out) {
    const Configuration& c = setup.configuration;
    BrokerLink link(c, setup.password);
    link.Connect(Clock::now() + command.wait);
    link.Subscribe({AvailabilityTopic(c.site), StateTopic(c.site)}, Clock::now() + command.wait);
    // The broker sends the retained messages before it answers a later subscription.
    link.Subscribe({ReplyTopic(c.site, c.username)}, Clock::now() + command.wait);
    std::optional<std::string> availability, state;
    // With a deadline of now the loop takes what has already come and does not wait for more,
    // which is why the subscription above has to be answered first. A topic with nothing retained
    // leaves its optional empty and is reported as such, still with status 0.
    while (const std::optional<Arrival> arrival = link.Next(Clock::now())) {
        if (arrival->topic == AvailabilityTopic(c.site)) availability = arrival->payload;
        if (arrival->topic == StateTopic(c.site)) state = arrival->payload;
    }
    out << "site " << Escaped(c.site) << ": "
        << (availability ? Escaped(*availability) : std::string("availability unknown (none retained)")) << "\n";
    out << "state: "
        << (state ? StateWords(*state).value_or("unreadable: " + Escaped(*state)) : std::string("none published"))
        << "\n";
    return 0;
}

// A signal handler may portably do little more than set a flag of this type. It is never cleared,
// so one signal ends the sleep and both loops of Watch.
volatile std::sig_atomic_t interrupted = 0;
extern "C" void Interrupt(int) { interrupted = 1; }

// Sleeps in 50 ms slices, because a single long sleep may carry on after a signal. False means
// interrupted.
bool SleepUnlessInterrupted(std::chrono::seconds delay) {
    for (auto until = Clock::now() + delay; !interrupted && Clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return !interrupted;
}

// Until SIGINT or SIGTERM; a lost broker is tried again every few seconds.
int Watch(const Setup& setup, std::ostream& out) {
    std::signal(SIGINT, Interrupt);
    std::signal(SIGTERM, Interrupt);
    const Configuration& c = setup.configuration;
    bool down = false;  // said once until the broker is back
    const auto sayDown = [&](const std::string& what) {
        if (!down && !interrupted) out << "broker: " << what << "; trying again\n" << std::flush;
        down = true;
    };
    while (!interrupted) {
        try {
            // Each round makes a new link, and the old one is destroyed at the end of the try
            // block, before the pause.
            BrokerLink link(c, setup.password);
            link.Connect(Clock::now() + kWatchConnect);
            link.Subscribe({AvailabilityTopic(c.site), StateTopic(c.site), EventsTopic(c.site)},
                           Clock::now() + kWatchConnect);
            // Said only after a failure was reported; a first connection that succeeds goes
            // unmentioned.
            if (down) out << "broker: connected again to " << link.Address() << "\n";
            down = false;
            while (!interrupted && !link.Lost()) {
                // The short deadline brings the loop back about ten times a second to look at the
                // interrupt flag and the connection, even when no message comes.
                if (const auto arrival = link.Next(Clock::now() + std::chrono::milliseconds(100))) {
                    PrintArrival(c, *arrival, out);
                }
            }
            if (link.Lost()) sayDown("lost the connection to " + link.Address());
        } catch (const NotSent& failure) {
            // A failure to connect or subscribe stays here, the very first one included, so an
            // unreachable broker does not end the watch.
            sayDown(failure.what());
        }
        if (!SleepUnlessInterrupted(kWatchRetry)) break;
    }
    return 0;
}

}  // namespace

int Execute(const Command& command, std::ostream& out) {
    if (command.verb == Verb::kHelp) {
        out << UsageText();
        return 0;
    }
    if (command.verb == Verb::kVersion) {
        out << common::VersionLine(kProgram, KESTRANE_VERSION) << "\n";
        return 0;
    }
    try {
        const Setup setup = LoadSetup(command);
        if (command.verb == Verb::kStatus) return ShowStatus(command, setup, out);
        if (command.verb == Verb::kWatch) return Watch(setup, out);
        // Any verb not handled above is taken as a setting to ask for.
        return AskSetting(command, setup, out);
    } catch (const NotSent& failure) {
        // Flushed first, so that what was already printed comes before the complaint on stderr.
        out.flush();
        common::Complain(kProgram, std::string(failure.what()) + "; nothing was sent");
        return kExitNotSent;
    }
}

}  // namespace kestrane::monitoring::remote_tool
