// The meeting place and the exchange over real Unix sockets: private folders, the lock, stale
// and squatted sockets, proofs in both directions and peers that misbehave.
#include "quillmark/instance/instance_transport.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include "instance_squatter.hpp"

#include <cstring>
#include <thread>

#include "test_paths.hpp"
#include "unprivileged.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using testing::ScratchDir;

// Runs the hand-off over real sockets. The client sends a nonce; the listener answers with its own
// nonce and a MAC over the client's; the client then sends its arguments with a MAC over the
// listener's nonce, and the listener queues them and accepts. listen_at and hand_off_to_instance
// play the regular sides, while RawPeer stands in for the client and InstanceSquatter for the
// listener where one must misbehave. The later tests cover the choice of a private runtime folder
// and run_instance_handoff, which joins folder, token, claim and hand-off.
const std::string token(64, 'c');
// Short, because silent or unfinished peers are closed only when this time runs out, and far below
// RawPeer's five-second read bound, so the listener gives up first.
const InstanceTiming quick{300ms};

// One scratch folder and the endpoint inside it; tests that need a fresh meeting place create
// another.
struct Meeting {
    ScratchDir dir;
    // Must stay below dir: members are initialised in declaration order, and this initialiser
    // reads the folder's path.
    InstanceEndpoint endpoint = instance_endpoint(dir.path(), 31234);
};

// Holds a claimed listener and the receiving end of its queue. The caller must keep it for as long
// as launches should be served, since destroying the listener gives up the endpoint.
struct Listening {
    std::unique_ptr<InstanceListener> listener;
    Receiver<InstanceArguments> queue;
};

// Claims the endpoint with the shared token and the regular queue capacity. A failed claim is
// recorded with EXPECT, as ASSERT needs a function returning void, so the caller then gets a null
// listener and the test runs on.
Listening listen_at(const InstanceEndpoint& endpoint, InstanceTiming timing = quick) {
    auto [sender, receiver] = make_channel<InstanceArguments>(second_launch_queue_capacity);
    auto claimed = claim_instance_endpoint(endpoint, token, std::move(sender), timing);
    EXPECT_TRUE(claimed.has_value());
    return Listening{claimed ? std::move(*claimed) : nullptr, std::move(receiver)};
}

// A plain socket client that speaks whatever a test makes it say.
class RawPeer {
public:
    // Connects at once but only records the outcome; a test checks connected() where a failed
    // connection would make its later checks pass for the wrong reason.
    explicit RawPeer(const std::filesystem::path& socket_path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and the last byte is left out of the copy, so the path stays
        // zero-terminated.
        std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        // Without this bound, a listener that neither answers nor closes would block recv, and
        // with it the test, for good.
        timeval bound{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
    }
    ~RawPeer() { ::close(fd_); }
    [[nodiscard]] bool connected() const { return connected_; }
    // The listener may already have closed the connection. MSG_NOSIGNAL turns that into an error
    // instead of a SIGPIPE that would end the test program, and the error is ignored because being
    // cut off is what several tests expect.
    void send(std::string_view bytes) const { (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Everything until the listener closes (or five seconds pass, which fails the caller's check).
    std::string read_to_end() const {
        std::string out;
        char buffer[4096];
        while (true) {
            const ssize_t got = ::recv(fd_, buffer, sizeof(buffer), 0);
            // Zero means the peer closed, a negative result an error or the timeout; either way
            // the bytes collected so far are returned.
            if (got <= 0) return out;
            out.append(buffer, static_cast<std::size_t>(got));
        }
    }
    // Reads one byte per call so that nothing behind the line break is taken from the socket. The
    // line break is dropped; if the connection ends or times out first, the part received is
    // returned.
    std::string read_line() const {
        std::string out;
        char c = 0;
        while (::recv(fd_, &c, 1, 0) == 1 && c != '\n') out.push_back(c);
        return out;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

TEST(InstanceTransport, HandOffDeliversArgumentsOnlyAfterBothProofs) {
    Meeting meeting;
    auto listening = listen_at(meeting.endpoint);
    const InstanceArguments arguments{"/x/a.txt", "-n3", "\xc3\xa9 \"q\""};
    EXPECT_TRUE(hand_off_to_instance(meeting.endpoint, token, arguments));
    // No wait is needed: the hand-off reports success only once the listener has accepted, and by
    // then the arguments must be in the queue.
    EXPECT_EQ(listening.queue.try_recv(), arguments);
    EXPECT_TRUE(hand_off_to_instance(meeting.endpoint, token, {}));
    // An empty list is a launch of its own and arrives as an entry, unlike an empty queue, which
    // makes try_recv fail.
    EXPECT_EQ(listening.queue.try_recv(), InstanceArguments{});
    // Another token: the client sees a wrong proof and sends nothing.
    EXPECT_FALSE(hand_off_to_instance(meeting.endpoint, std::string(64, 'd'), arguments));
    EXPECT_FALSE(listening.queue.try_recv().has_value());
}

TEST(InstanceTransport, ClaimIsExclusiveAndReleasedWhenTheListenerGoes) {
    Meeting meeting;
    {
        // The inner block bounds this listener's life; the checks after it rely on its destructor
        // having finished.
        auto first = listen_at(meeting.endpoint);
        auto [sender, receiver] = make_channel<InstanceArguments>(1);
        auto second = claim_instance_endpoint(meeting.endpoint, token, std::move(sender));
        ASSERT_FALSE(second.has_value());
        EXPECT_EQ(second.error(), ClaimError::held);
        // The claim that failed must leave the holder's socket file in place, or later launches
        // could no longer reach the holder.
        EXPECT_TRUE(std::filesystem::exists(meeting.endpoint.socket));
    }
    // Joined, socket file removed, lock released.
    EXPECT_FALSE(std::filesystem::exists(meeting.endpoint.socket));
    // With nobody listening the hand-off simply reports false, which leaves the caller to go on by
    // itself.
    EXPECT_FALSE(hand_off_to_instance(meeting.endpoint, token, {}, quick));
    auto again = listen_at(meeting.endpoint);
    EXPECT_TRUE(hand_off_to_instance(meeting.endpoint, token, {"a"}));
}

TEST(InstanceTransport, StaleSocketOfAKilledListenerIsReplaced) {
    Meeting meeting;
    {
        // Bound and abandoned without removing the file, as after kill -9.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, meeting.endpoint.socket.c_str(), sizeof(address.sun_path) - 1);
        // bind creates the socket file, and closing the descriptor does not remove it. As listen
        // is never called, a connection to this file is refused.
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    // Makes sure the leftover is really there; otherwise the claim below would meet an empty
    // folder and show nothing.
    ASSERT_TRUE(std::filesystem::exists(meeting.endpoint.socket));
    auto listening = listen_at(meeting.endpoint);
    EXPECT_TRUE(hand_off_to_instance(meeting.endpoint, token, {"b"}));
    EXPECT_EQ(listening.queue.try_recv(), InstanceArguments{"b"});
}

TEST(InstanceTransport, SquatterGetsNoArguments) {
    // A well-formed nonce, so that the first two answers can fail only on their proof.
    const std::string fake = std::string(32, 'e');
    // A made-up proof, a real MAC made with another token, a line that is no record, and silence.
    // The client has to give up on each before sending its arguments.
    const std::string answers[] = {
        "{\"nonce\":\"" + fake + "\",\"proof\":\"" + std::string(64, '0') + "\"}\n",
        "{\"nonce\":\"" + fake + "\",\"proof\":\"" +
            instance_message_mac(std::string(64, 'f'), std::string(32, '0'), "server", InstanceArguments{fake}) +
            "\"}\n",
        "not json\n",
        "",  // says nothing
    };
    for (const std::string& answer : answers) {
        SCOPED_TRACE(answer);
        Meeting meeting;
        testing::InstanceSquatter squatter(meeting.endpoint, answer, std::chrono::seconds(5), false);
        // The short timing matters for the silent squatter, where only the client's own deadline
        // ends the wait.
        EXPECT_FALSE(hand_off_to_instance(meeting.endpoint, token, {"/secret/path.txt"}, quick));
        // The second part is what the client sent after its hello; it must be empty, so the path
        // never left the client.
        EXPECT_EQ(squatter.hello_and_rest().second, "");
    }
}

TEST(InstanceTransport, ProofOverAnotherNonceOrInAnotherCaseFails) {
    // The listener's proof must be over this client's nonce: replaying a recorded one fails.
    Meeting meeting;
    auto listening = listen_at(meeting.endpoint);
    RawPeer peer(meeting.endpoint.socket);
    ASSERT_TRUE(peer.connected());
    const std::string nonce(32, '3');
    peer.send("{\"nonce\":\"" + nonce + "\"}\n");
    const auto proof = read_instance_proof(peer.read_line());
    ASSERT_TRUE(proof);
    // The proof ties both nonces together: the client's is the message nonce, and the listener's
    // own is the single entry of the argument list.
    EXPECT_EQ(proof->proof, instance_message_mac(token, nonce, "server", InstanceArguments{proof->nonce}));
    // The same message over another client nonce gives another MAC, so a proof recorded in one
    // exchange does not fit the next.
    EXPECT_NE(proof->proof,
              instance_message_mac(token, std::string(32, '4'), "server", InstanceArguments{proof->nonce}));
}

// Requests that misbehave, each on its own connection to one listener; none is answered or queued,
// and an honest launch is served afterwards.
TEST(InstanceTransport, MisbehavingPeersAreClosedWithoutAnswer) {
    Meeting meeting;
    auto listening = listen_at(meeting.endpoint);
    // Plays the honest first half of the exchange, so that the cases using it fail on their
    // request and not on the hello. If no proof can be read it returns an empty record, and the
    // MAC is then made over an empty nonce.
    const auto proven = [&](RawPeer& peer) {
        peer.send("{\"nonce\":\"" + std::string(32, '5') + "\"}\n");
        return read_instance_proof(peer.read_line()).value_or(InstanceProof{});
    };
    // The authentication an honest client would send: role "client" over the listener's nonce, not
    // the client's own.
    const auto request = [&](const std::string& server_nonce, const InstanceArguments& arguments) {
        return instance_message_mac(token, server_nonce, "client", arguments);
    };
    struct Case {
        const char* name;
        std::function<void(RawPeer&)> speak;
    };
    // The cases up to "cut line" break off in the hello; those after it pass the hello through
    // proven and misbehave in the request.
    const Case cases[] = {
        {"sends nothing", [](RawPeer&) {}},
        {"bad JSON hello", [](RawPeer& peer) { peer.send("{nonce:1}\n"); }},
        {"repeated nonce",
         [](RawPeer& peer) {
             peer.send("{\"nonce\":\"" + std::string(32, '1') + "\",\"nonce\":\"" + std::string(32, '1') + "\"}\n");
         }},
        {"hello over 4096 bytes", [](RawPeer& peer) { peer.send(std::string(5000, ' ') + "\n"); }},
        {"cut line", [](RawPeer& peer) { peer.send("{\"nonce\":\"" + std::string(32, '1')); }},
        {"arguments line of 65537 bytes",
         [&](RawPeer& peer) {
             const auto proof = proven(peer);
             // One byte over 65,536, not counting the line break.
             peer.send(std::string(65'537, ' ') + "\n");
         }},
        {"wrong authentication",
         [&](RawPeer& peer) {
             const auto proof = proven(peer);
             // The arguments match their MAC, but it is made over a nonce this listener did not
             // send.
             peer.send(instance_line(InstanceRequest{{"a"}, request(std::string(32, '9'), {"a"})}));
         }},
        {"authentication of other arguments",
         [&](RawPeer& peer) {
             const auto proof = proven(peer);
             // The nonce is right, but the MAC covers "b" while the line carries "a".
             peer.send(instance_line(InstanceRequest{{"a"}, request(proof.nonce, {"b"})}));
         }},
        {"33 arguments",
         [&](RawPeer& peer) {
             const auto proof = proven(peer);
             const InstanceArguments many(33, "a");
             // The MAC is correct for all 33 arguments, so only the limit of 32 can be the reason
             // for refusal; the 4097-byte argument below is built the same way.
             peer.send(instance_line(InstanceRequest{many, request(proof.nonce, many)}));
         }},
        {"an argument of 4097 bytes",
         [&](RawPeer& peer) {
             const auto proof = proven(peer);
             const InstanceArguments big{std::string(4097, 'a')};
             peer.send(instance_line(InstanceRequest{big, request(proof.nonce, big)}));
         }},
        {"repeated arguments key",
         [&](RawPeer& peer) {
             const auto proof = proven(peer);
             // Written by hand because instance_line writes each key once. The MAC fits the empty
             // list that both copies hold, which leaves the repetition as the fault.
             peer.send("{\"arguments\":[],\"arguments\":[],\"authentication\":\"" + request(proof.nonce, {}) + "\"}\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(meeting.endpoint.socket);
        ASSERT_TRUE(peer.connected());
        c.speak(peer);
        // Reading until the listener closes also orders the checks: the queue is looked at only
        // after the listener is done with this peer. The silent and the cut-off peer get here when
        // the 300 ms deadline passes.
        EXPECT_EQ(peer.read_to_end().find("accepted"), std::string::npos);
        EXPECT_FALSE(listening.queue.try_recv().has_value());
    }
    // The honest request in the positional form is served.
    RawPeer peer(meeting.endpoint.socket);
    const auto proof = proven(peer);
    // The array form carries the arguments first and the authentication second, and it goes to the
    // same listener that has just turned away every case above.
    peer.send("[[\"z\"],\"" + request(proof.nonce, {"z"}) + "\"]\n");
    EXPECT_EQ(peer.read_line(), "{\"accepted\":true}");
    EXPECT_EQ(listening.queue.try_recv(), InstanceArguments{"z"});
}

TEST(InstanceTransport, SlowPeerIsClosedAtItsDeadlineAndHoldsUpNoLaunch) {
    Meeting meeting;
    auto listening = listen_at(meeting.endpoint);
    RawPeer slow(meeting.endpoint.socket);
    ASSERT_TRUE(slow.connected());
    // After each byte the thread blocks in read_to_end until the listener closes, so the hello
    // stays unfinished while the launch below is served. Later bytes go to a closed connection and
    // are dropped.
    std::thread trickle([&] {
        // A byte at a time, far slower than the connection's deadline allows.
        for (const char c : std::string("{\"nonce\"")) {
            slow.send(std::string(1, c));
            if (!slow.read_to_end().empty()) return;
        }
    });
    // EXPECT, not ASSERT: an early return would destroy a thread that is still joinable, which
    // ends the whole program.
    EXPECT_TRUE(hand_off_to_instance(meeting.endpoint, token, {"after"}));
    EXPECT_EQ(listening.queue.try_recv(), InstanceArguments{"after"});
    // The thread uses slow by reference, so it has to finish before slow is destroyed.
    trickle.join();
}

// Peers that connect and say nothing, or stop after the proof, are served beside the launch: with
// a listener that would wait an hour for each, the launch is still handed over.
TEST(InstanceTransport, SilentPeersDoNotHoldUpALaunch) {
    Meeting meeting;
    // With an hour per connection, no silent peer can be cleared away by its deadline during the
    // test, so a launch gets through only if connections are served side by side.
    auto listening = listen_at(meeting.endpoint, InstanceTiming{std::chrono::hours(1)});
    // Held by pointer because RawPeer closes its descriptor when destroyed: a vector of plain
    // objects would copy them while growing and close sockets still in use. Being declared after
    // listening, the peers are also closed before the listener is torn down.
    std::vector<std::unique_ptr<RawPeer>> silent;
    for (int i = 0; i < 40; ++i) {
        silent.push_back(std::make_unique<RawPeer>(meeting.endpoint.socket));
        ASSERT_TRUE(silent.back()->connected());
    }
    // This peer stalls one step later: it has received the proof but never sends a request.
    RawPeer proven(meeting.endpoint.socket);
    proven.send("{\"nonce\":\"" + std::string(32, '5') + "\"}\n");
    ASSERT_TRUE(read_instance_proof(proven.read_line()));
    // Long enough for a loaded machine, yet far below the listener's hour, so waiting behind a
    // silent peer would still fail the hand-off.
    const InstanceTiming patient{30s};
    EXPECT_TRUE(hand_off_to_instance(meeting.endpoint, token, {"first"}, patient));
    EXPECT_TRUE(hand_off_to_instance(meeting.endpoint, token, {"second"}, patient));
    EXPECT_EQ(listening.queue.try_recv(), InstanceArguments{"first"});
    EXPECT_EQ(listening.queue.try_recv(), InstanceArguments{"second"});
}

TEST(InstanceTransport, QueueFullRefusesTheThirtyThirdLaunch) {
    Meeting meeting;
    auto listening = listen_at(meeting.endpoint);
    // Nothing is received during the loop, so each accepted launch takes up one place until the
    // queue is full.
    for (std::size_t i = 0; i < second_launch_queue_capacity; ++i) {
        ASSERT_TRUE(hand_off_to_instance(meeting.endpoint, token, {std::to_string(i)})) << i;
    }
    EXPECT_FALSE(hand_off_to_instance(meeting.endpoint, token, {"33"}));
    // The refused launch has pushed nothing out: the oldest entry is still first, and taking it
    // frees the one place the next launch needs.
    EXPECT_EQ(listening.queue.try_recv(), InstanceArguments{"0"});
    EXPECT_TRUE(hand_off_to_instance(meeting.endpoint, token, {"again"}));
}

TEST(InstanceTransport, PeerOfAnotherUserIsRefused) {
    // Only root can switch to another user, so the test is skipped for everybody else.
    if (!testing::running_as_root()) GTEST_SKIP() << "needs a second user";
    Meeting meeting;
    ::chmod(meeting.dir.path().c_str(), 0777);
    // The folder has been opened to all and the socket is opened next, so file permissions do not
    // keep the other user out; the listener itself has to check who is connecting.
    auto listening = listen_at(meeting.endpoint);
    ::chmod(meeting.endpoint.socket.c_str(), 0777);
    std::string answer;
    {
        // The switch of user lasts only for this block, so the listener's teardown and the removal
        // of the folder run as root again.
        testing::UnprivilegedScope nobody;
        RawPeer peer(meeting.endpoint.socket);
        // Had the connection failed, the empty answer below would say nothing about the listener's
        // check.
        ASSERT_TRUE(peer.connected());
        peer.send("{\"nonce\":\"" + std::string(32, '5') + "\"}\n");
        answer = peer.read_to_end();
    }
    EXPECT_EQ(answer, "");
}

TEST(InstanceRuntimeFolder, PrivateFoldersOnlyAndNeverRepaired) {
    ScratchDir dir;
    const unsigned uid = ::geteuid();
    const auto runtime = dir / "run";
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    // Runtime folder, user id and temporary root are passed in, so the result does not depend on
    // the environment of the test run.
    RuntimeFolderInputs inputs{runtime.string(), uid, dir / "tmp"};
    std::filesystem::create_directory(dir / "tmp");
    // The result is a subfolder that did not exist before; the next lines check that it was
    // created with access for the owner only.
    EXPECT_EQ(instance_runtime_folder(inputs), runtime / "quillmark");
    struct stat info {};
    ASSERT_EQ(::stat((runtime / "quillmark").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // An open runtime folder, a relative one or none: the private folder under the temporary root.
    const auto fallback = dir / "tmp" / ("quillmark-" + std::to_string(uid)) / "quillmark";
    ::chmod(runtime.c_str(), 0777);
    // The fallback has two levels, a folder named after the user id and "quillmark" inside it, so
    // users sharing a temporary root do not meet in one folder.
    EXPECT_EQ(instance_runtime_folder(inputs), fallback);
    EXPECT_EQ(instance_runtime_folder({"relative", uid, dir / "tmp"}), fallback);
    EXPECT_EQ(instance_runtime_folder({std::nullopt, uid, dir / "tmp"}), fallback);

    // A fallback folder that is open, a link or not a folder fails and stays as it is.
    const auto own = dir / "tmp" / ("quillmark-" + std::to_string(uid));
    ::chmod(own.c_str(), 0777);
    EXPECT_FALSE(instance_runtime_folder({std::nullopt, uid, dir / "tmp"}));
    // Refusing must not tighten the mode: the folder still has the 0777 set above.
    ASSERT_EQ(::stat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0777u);
    ::chmod(own.c_str(), 0700);
    ::chmod((own / "quillmark").c_str(), 0750);
    // The inner folder is checked as well, and access for the group alone is enough to refuse it.
    EXPECT_FALSE(instance_runtime_folder({std::nullopt, uid, dir / "tmp"}));
    ::chmod((own / "quillmark").c_str(), 0700);
    // With both modes back at 0700 the same inputs succeed, so the two refusals came from the
    // modes and nothing else.
    EXPECT_TRUE(instance_runtime_folder({std::nullopt, uid, dir / "tmp"}));
    // Someone else's folder under the expected name.
    if (uid == 0) {
        // Giving a folder to another user needs root. The mode is 0700, which leaves the owner as
        // the only thing wrong.
        const auto other = dir / "tmp2";
        std::filesystem::create_directory(other);
        std::filesystem::create_directory(other / ("quillmark-" + std::to_string(uid)));
        ::chmod((other / ("quillmark-" + std::to_string(uid))).c_str(), 0700);
        ::chown((other / ("quillmark-" + std::to_string(uid))).c_str(), 12345, static_cast<gid_t>(-1));
        EXPECT_FALSE(instance_runtime_folder({std::nullopt, uid, other}));
    }
    const auto linked = dir / "tmp3";
    std::filesystem::create_directory(linked);
    // The link points to the folder that was accepted just above, so it is refused for being a
    // link and not for what lies behind it.
    std::filesystem::create_directory_symlink(own, linked / ("quillmark-" + std::to_string(uid)));
    EXPECT_FALSE(instance_runtime_folder({std::nullopt, uid, linked}));
}

// A fallback folder for the meeting place that is not the user's own leaves the launch on its own
// with a status text that says why; the folder is left as it is.
TEST(InstanceHandoffRun, FallbackFolderNotOursIsReported) {
    const unsigned uid = ::geteuid();
    struct Case {
        const char* name;
        mode_t mode;
        bool other_owner;
        // The end of the notice, which follows directly on the folder's path and therefore starts
        // with a space.
        const char* reason;
    };
    const Case cases[] = {
        {"open to other users", 0777, false, " is open to other users"},
        {"another user's", 0700, true, " belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without root the owner cannot be changed, so that row is passed over while the other one
        // still runs.
        if (c.other_owner && uid != 0) continue;
        ScratchDir dir;
        const auto fallback = dir / ("quillmark-" + std::to_string(uid));
        std::filesystem::create_directory(fallback);
        ::chmod(fallback.c_str(), c.mode);
        if (c.other_owner) ASSERT_EQ(::chown(fallback.c_str(), 12345, static_cast<gid_t>(-1)), 0);
        // The missing runtime folder forces the fallback under the scratch folder, where the
        // unsuitable folder is waiting.
        const auto outcome =
            run_instance_handoff({dir / "profile" / "settings.json", {}, {std::nullopt, uid, dir.path()}, {}});
        const auto* independent = std::get_if<InstanceIndependent>(&outcome);
        ASSERT_NE(independent, nullptr);
        EXPECT_EQ(independent->notice, "Single-instance hand-off is unavailable: " + fallback.string() + c.reason);
        // Nothing may be created inside a folder that was turned down.
        EXPECT_FALSE(std::filesystem::exists(fallback / "quillmark"));
    }
}

TEST(InstanceHandoffRun, FirstListensSecondHandsOffOtherProfileListensToo) {
    ScratchDir dir;
    const auto runtime = dir / "run";
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    const RuntimeFolderInputs folders{runtime.string(), ::geteuid(), dir.path()};
    InstanceHandoffInputs first{dir / "a" / "settings.json", {}, folders, {}};
    // The outcome owns the listener and has to stay alive: if it were dropped here, the second
    // launch would find nobody and start listening itself.
    auto outcome = run_instance_handoff(first);
    auto* listening = std::get_if<InstanceListening>(&outcome);
    ASSERT_NE(listening, nullptr);
    InstanceHandoffInputs second = first;
    second.arguments = {"/w/x.txt"};
    // Same settings path and same folders lead to the same token and endpoint, so this launch
    // finds the first one.
    EXPECT_TRUE(std::holds_alternative<InstanceHandedOff>(run_instance_handoff(second)));
    EXPECT_EQ(listening->second_launches.try_recv(), InstanceArguments{"/w/x.txt"});
    InstanceHandoffInputs other = first;
    // Another settings path has its own token file and port, so this launch becomes a listener of
    // its own although the runtime folder is shared.
    other.settings_path = dir / "b" / "settings.json";
    auto other_outcome = run_instance_handoff(other);
    EXPECT_TRUE(std::holds_alternative<InstanceListening>(other_outcome));
    // Too many arguments never reach the listener.
    second.arguments = InstanceArguments(33, "a");
    // One argument over the limit of 32: the launch goes on by itself even though a listener is
    // ready to take it.
    EXPECT_TRUE(std::holds_alternative<InstanceIndependent>(run_instance_handoff(second)));
    // A token file in the way: no token, no listener.
    ScratchDir broken;
    // The trailing line break makes the token invalid, and as an existing file is not replaced,
    // this launch can neither hand off nor listen.
    broken.write("settings.json.instance-token", std::string(64, 'a') + "\n");
    EXPECT_TRUE(
        std::holds_alternative<InstanceIndependent>(run_instance_handoff({broken / "settings.json", {}, folders, {}})));
}

}  // namespace
}  // namespace quillmark
