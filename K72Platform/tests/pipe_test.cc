/*
 * Tests named pipes whose names map to socket files under the machine folder. A server Creates the
 * name and Accepts one connection at a time, and clients reach it through OpenPipe. Connections
 * Read, Write, Peek and wait with millisecond deadlines and report failures through LastError. The
 * tests cover exact bytes in both directions, peeking without consuming, broken pipes once the
 * peer closes, deadlines, a busy name while a client is connected, name ownership across
 * processes, socket file naming, and machine folders too deep for a socket address.
 */
#include "K72Platform/pipe.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "K72Platform/last_error.h"
#include "temp_machine.h"
#include "test_processes.h"

namespace kp = k72::platform;
namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

// The name has the pipe prefix, capitals and a colon. The socket file name drops the prefix,
// lowercases the rest and encodes the colon as %3A.
constexpr const char *kName = "\\\\.\\pipe\\K72PM-PORT-COM1:";

class PipeTest : public ::testing::Test {
 protected:
  // A connected pair: the server accepts on a thread while the client opens, retrying every
  // 10 ms while the server is not listening yet.
  void Connect(kp::PipeServer &server, kp::PipeConnection *server_end,
               kp::PipeConnection *client_end) {
    // Accept runs on its own thread because it blocks until a client arrives; launch::async forces
    // a real thread rather than a deferred call that would only run at get().
    auto accepted = std::async(std::launch::async, [&] { return server.Accept(2000); });
    // Up to 100 tries 10 ms apart give the server about a second to start listening, and each
    // OpenPipe call has its own 2 s wait.
    for (int i = 0; i < 100 && !client_end->valid(); ++i) {
      *client_end = kp::OpenPipe(kName, 2000);
      if (!client_end->valid()) std::this_thread::sleep_for(milliseconds(10));
    }
    *server_end = accepted.get();
    ASSERT_TRUE(client_end->valid()) << kp::LastError();
    ASSERT_TRUE(server_end->valid()) << kp::LastError();
  }

  TempMachine machine_;
};

TEST_F(PipeTest, OpenWithoutServerIsFileNotFound) {
  const auto start = Clock::now();
  kp::PipeConnection pipe = kp::OpenPipe(kName);
  EXPECT_FALSE(pipe.valid());
  EXPECT_EQ(kp::LastError(), kp::kErrorFileNotFound);
  EXPECT_LT(Clock::now() - start, milliseconds(500));  // no waiting for a server that is not there
}

TEST_F(PipeTest, BytesCrossBothWaysAndPeekLeavesThemWaiting) {
  kp::PipeServer server;
  ASSERT_TRUE(server.Create(kName));
  kp::PipeConnection served, client;
  Connect(server, &served, &client);

  const std::string request = "\x55\xAA request with a NUL \0 inside";
  ASSERT_EQ(client.Write(request.data(), request.size(), 1000),
            static_cast<int64_t>(request.size()));
  ASSERT_TRUE(served.WaitReadable(1000));

  char look[8];
  size_t seen = 0, waiting = 0;
  // Peek with an 8-byte buffer fills all 8 bytes and reports in waiting the full count still
  // unread, leaving every byte in the pipe.
  ASSERT_TRUE(served.Peek(look, sizeof look, &seen, &waiting));
  EXPECT_EQ(seen, sizeof look);
  EXPECT_EQ(waiting, request.size());
  EXPECT_EQ(std::string(look, 8), request.substr(0, 8));
  ASSERT_TRUE(served.Peek(nullptr, 0, nullptr, &waiting));  // looking twice changes nothing
  EXPECT_EQ(waiting, request.size());

  std::string got(request.size(), '\0');
  // ReadExact takes exactly got.size() bytes. The Peek after it reports 0 waiting, so the bytes
  // are consumed.
  ASSERT_TRUE(served.ReadExact(got.data(), got.size(), 1000));
  EXPECT_EQ(got, request);
  ASSERT_TRUE(served.Peek(look, sizeof look, &seen, &waiting));
  EXPECT_EQ(waiting, 0u);

  ASSERT_EQ(served.Write("reply", 5, 1000), 5);
  char reply[16] = {};
  // Read returns the 5 bytes it got, fewer than the 16-byte buffer; the zeroed buffer keeps the
  // result NUL-terminated for STREQ.
  EXPECT_EQ(client.Read(reply, sizeof reply, 1000), 5);
  EXPECT_STREQ(reply, "reply");
}

TEST_F(PipeTest, ClosedPeerBreaksThePipeAfterTheLastBytes) {
  kp::PipeServer server;
  ASSERT_TRUE(server.Create(kName));
  kp::PipeConnection served, client;
  Connect(server, &served, &client);
  ASSERT_EQ(client.Write("ab", 2, 1000), 2);
  // Bytes written before the close stay readable. Only once they are drained do Peek, Read and
  // Write report a broken pipe.
  client.Close();

  size_t waiting = 0;
  ASSERT_TRUE(served.Peek(nullptr, 0, nullptr, &waiting));  // what was sent is still there
  EXPECT_EQ(waiting, 2u);
  char bytes[4];
  EXPECT_EQ(served.Read(bytes, sizeof bytes, 1000), 2);
  // Once the buffer is empty and the peer is gone, Peek fails instead of reporting 0 waiting; that
  // is how a closed peer differs from an idle one.
  EXPECT_FALSE(served.Peek(nullptr, 0, nullptr, &waiting));
  EXPECT_EQ(kp::LastError(), kp::kErrorBrokenPipe);
  // A broken pipe makes Read return -1, while a timeout returns 0, as checked in the deadline
  // test.
  EXPECT_EQ(served.Read(bytes, sizeof bytes, 1000), -1);
  EXPECT_EQ(kp::LastError(), kp::kErrorBrokenPipe);
  // Write may return 0 or -1 here, so the check is only that it is less than 1.
  EXPECT_LT(served.Write("x", 1, 1000), 1);
  EXPECT_EQ(kp::LastError(), kp::kErrorBrokenPipe);
}

TEST_F(PipeTest, WaitsEndAtTheirDeadlines) {
  kp::PipeServer server;
  ASSERT_TRUE(server.Create(kName));

  auto start = Clock::now();
  // Accept with no client gives an invalid connection and a timeout error, after the full 100 ms
  // at least.
  EXPECT_FALSE(server.Accept(100).valid());
  EXPECT_EQ(kp::LastError(), kp::kErrorTimeout);
  EXPECT_GE(Clock::now() - start, milliseconds(100));

  kp::PipeConnection served, client;
  Connect(server, &served, &client);
  char byte;
  start = Clock::now();
  // A read that times out returns 0 bytes with the timeout error, not -1.
  EXPECT_EQ(client.Read(&byte, 1, 120), 0);
  EXPECT_EQ(kp::LastError(), kp::kErrorTimeout);
  EXPECT_GE(Clock::now() - start, milliseconds(120));
  EXPECT_LT(Clock::now() - start, milliseconds(2000));
  // A zero wait only polls: it answers at once whether data is waiting.
  EXPECT_FALSE(client.WaitReadable(0));

  // Nobody reads: the pipe fills and the write stops at its deadline with what went in.
  const std::vector<uint8_t> big(16 << 20, 0x5A);
  start = Clock::now();
  // 16 << 20 is 16,777,216 bytes, more than the unread pipe can take. The write returns the count
  // that went in, which is more than 0 and less than all, together with the timeout error.
  const int64_t written = client.Write(big.data(), big.size(), 150);
  EXPECT_GT(written, 0);
  EXPECT_LT(written, static_cast<int64_t>(big.size()));
  EXPECT_EQ(kp::LastError(), kp::kErrorTimeout);
  EXPECT_GE(Clock::now() - start, milliseconds(150));
}

TEST_F(PipeTest, OneClientAtATimeOthersSeeBusy) {
  kp::PipeServer server;
  ASSERT_TRUE(server.Create(kName));
  kp::PipeConnection served, first;
  Connect(server, &served, &first);

  const auto start = Clock::now();
  // A second client while the first is connected fails quickly with the busy error, well within
  // its 1 s wait.
  kp::PipeConnection second = kp::OpenPipe(kName, 1000);
  EXPECT_FALSE(second.valid());
  EXPECT_EQ(kp::LastError(), kp::kErrorPipeBusy);
  EXPECT_LT(Clock::now() - start, milliseconds(500));

  // The first client leaves; once the server takes the next client, a new open succeeds.
  first.Close();
  // Both ends are closed so the server can Accept the next client on the same name.
  served.Close();
  kp::PipeConnection next_served, next;
  Connect(server, &next_served, &next);
  ASSERT_EQ(next.Write("hi", 2, 1000), 2);
  char got[2];
  EXPECT_TRUE(next_served.ReadExact(got, 2, 1000));
}

TEST_F(PipeTest, ClientsQueuedBeforeAcceptGetOneConnectionOnly) {
  kp::PipeServer server;
  ASSERT_TRUE(server.Create(kName));
  // Both clients connect while the server is not accepting yet; then it accepts once.
  auto a = std::async(std::launch::async, [] { return kp::OpenPipe(kName, 1500); });
  auto b = std::async(std::launch::async, [] { return kp::OpenPipe(kName, 1500); });
  // The 100 ms pause lets both opens reach the server before the single Accept.
  std::this_thread::sleep_for(milliseconds(100));
  kp::PipeConnection served = server.Accept(1000);
  ASSERT_TRUE(served.valid());
  kp::PipeConnection ca = a.get(), cb = b.get();
  // Exactly one open succeeds, so valid() differs between the two.
  EXPECT_NE(ca.valid(), cb.valid());
  kp::PipeConnection &winner = ca.valid() ? ca : cb;
  ASSERT_EQ(winner.Write("w", 1, 1000), 1);
  char got = 0;
  EXPECT_EQ(served.Read(&got, 1, 1000), 1);
  EXPECT_EQ(got, 'w');
}

TEST_F(PipeTest, NameBelongsToOneServerUntilItDies) {
  kp::PipeServer first;
  ASSERT_TRUE(first.Create(kName));
  kp::PipeServer second;
  EXPECT_FALSE(second.Create("k72pm-port-com1:"));  // same pipe: prefix optional, case ignored
  EXPECT_EQ(kp::LastError(), kp::kErrorAlreadyExists);
  first.Close();
  // Closing the server also removes its socket file.
  EXPECT_FALSE(fs::exists(kp::PipeSocketPath(kName)));

  // A server in another process dies without closing: its name is free at once.
  HoldingProcess dying([](const HoldingProcess::Held &held) {
    kp::PipeServer server;
    held(server.Create(kName));
  });
  ASSERT_TRUE(dying.holding());
  // While the other process holds the name, a second Create still fails.
  EXPECT_FALSE(second.Create(kName));
  dying.Release();
  EXPECT_FALSE(kp::OpenPipe(kName, 200).valid());
  EXPECT_EQ(kp::LastError(), kp::kErrorFileNotFound);  // a stale socket is no server
  // Create takes the name over even though the killed server never closed it.
  ASSERT_TRUE(second.Create(kName));

  kp::PipeConnection served, client;
  // A full connection on the new server shows the name really serves again.
  Connect(second, &served, &client);
}

TEST_F(PipeTest, ServerInAnotherProcess) {
  // fork gives a real second process. The child ends with _exit, so it runs none of the parent's
  // test teardown or static destructors, and its exit code 0, 2 or 3 tells which step failed.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Echo server for one client.
    kp::PipeServer server;
    if (!server.Create(kName)) ::_exit(2);
    kp::PipeConnection client = server.Accept(5000);
    char buffer[64];
    const int64_t n = client.Read(buffer, sizeof buffer, 5000);
    if (n <= 0 || client.Write(buffer, static_cast<size_t>(n), 5000) != n) ::_exit(3);
    client.WaitReadable(5000);  // until the client closes
    ::_exit(0);
  }
  kp::PipeConnection pipe;
  // Up to 500 tries 10 ms apart, about 5 s, while the child starts and creates the name.
  for (int i = 0; i < 500 && !pipe.valid(); ++i) {
    pipe = kp::OpenPipe(kName, 1000);
    if (!pipe.valid()) std::this_thread::sleep_for(milliseconds(10));
  }
  ASSERT_TRUE(pipe.valid());
  ASSERT_EQ(pipe.Write("ping", 4, 1000), 4);
  char echo[4];
  EXPECT_TRUE(pipe.ReadExact(echo, 4, 2000));
  EXPECT_EQ(std::string(echo, 4), "ping");
  // Closing lets the child's WaitReadable return, so the child exits with 0.
  pipe.Close();
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PipeTest, SocketNamesAndLongMachinePaths) {
  // The prefix is dropped whatever its case, as PIPE shows. The rest is lowercased and punctuation
  // is percent-encoded, so "a.b" becomes a%2Eb.
  EXPECT_EQ(kp::PipeSocketPath(kName).filename(), "k72pm-port-com1%3A");
  EXPECT_EQ(kp::PipeSocketPath("\\\\.\\PIPE\\a.b").filename(), "a%2Eb");
  EXPECT_TRUE(kp::PipeSocketPath("").empty());
  // An empty name or a 257-byte name gives an empty path, and OpenPipe on an empty name fails with
  // the invalid name error.
  EXPECT_TRUE(kp::PipeSocketPath(std::string(257, 'x')).empty());
  EXPECT_FALSE(kp::OpenPipe("").valid());
  EXPECT_EQ(kp::LastError(), kp::kErrorInvalidName);

  // A machine whose socket paths are longer than a socket address holds.
  const fs::path deep = machine_.root() / std::string(100, 'd') / "machine";
  ASSERT_TRUE(kp::InitMachine(deep));
  ::setenv("K72_MACHINE", deep.c_str(), 1);
  // Create, Accept and Write still work at this length, which is what the rest of the test checks.
  ASSERT_GT(kp::PipeSocketPath(kName).string().size(), 108u);
  kp::PipeServer server;
  ASSERT_TRUE(server.Create(kName));
  kp::PipeConnection served, client;
  Connect(server, &served, &client);
  EXPECT_EQ(client.Write("x", 1, 1000), 1);
  server.Close();
  ::setenv("K72_MACHINE", machine_.root().c_str(), 1);
}

}  // namespace
