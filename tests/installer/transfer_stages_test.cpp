// The install transfer's stages one at a time: readers (disc and network, against the local
// test server), the decompressor and the disk writer, fed through their queues.
#include "app/Installer-f/ins_tasks/INS_decompress.h"
#include "app/Installer-f/ins_tasks/INS_readers.h"
#include "app/Installer-f/ins_tasks/INS_file_syncer.h"
#include "app/Installer-f/ins_tasks/INS_writer.h"
#include "core/files/FILE_ops.h"
#include "core/files/FILE_root.h"
#include "core/files/FILE_temp.h"
#include "core/sockets/UTL_http_transfer.h"
#include "tests/installer/checksum_test_support.h"
#include "tests/installer/transfer_clock.h"
#include "tests/support/test_support.h"
#include "tools/sample_release/sample_release.h"
#include "tools/http_server/test_http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace talvor_test;
namespace fs = std::filesystem;
using talvor_sample::sample_release_md5;

namespace {

template <class T>
T* pop_or_null(UTL_fifo<T*>& queue, int timeout_ms = 20000)
{
    T* item = nullptr;
    return queue.pop(timeout_ms, item) ? item : nullptr;
}

// Polls until the condition holds; false once talvor_test::k_prompt_limit has passed.
template <class Condition>
bool wait_until(Condition condition)
{
    const auto limit = std::chrono::steady_clock::now() + talvor_test::k_prompt_limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

ins_req_file* ticket(std::vector<std::int32_t> indices, std::string path)
{
    auto* t = new ins_req_file;
    t->indices = std::move(indices);
    t->path = std::move(path);
    return t;
}

std::string zip_bytes(const std::vector<std::pair<std::string, std::string>>& members)
{
    temp_dir dir;
    EXPECT_TRUE(talvor_sample::sample_release_write_zip(dir.file("a.zip"), members));
    return read_file(dir.file("a.zip"));
}

// Sets the stored CRC of every member (local and central headers) to a wrong value.
void break_crcs(std::string& zip)
{
    for (std::size_t i = 0; i + 20 < zip.size(); ++i) {
        if (zip.compare(i, 4, "PK\x03\x04") == 0) zip[i + 14] ^= 0x5a;
        if (zip.compare(i, 4, "PK\x01\x02") == 0) zip[i + 16] ^= 0x5a;
    }
}

// An installation whose files are added with real checksums and sizes, in an engine state of its
// own whose directory the stages are handed.
struct transfer_files : installation {
    std::size_t add_file(const std::string& path, const std::string& bytes, int compression)
    {
        const std::size_t i = add(path, sample_release_md5(bytes));
        record(i).m_compression = compression;
        record(i).m_download_size = record(i).m_disk_size = static_cast<double>(bytes.size()) / 1024.0;
        record(i).m_transfer = 1;
        return i;
    }
};

}  // namespace

// ================================================================================================
// Network reader
// ================================================================================================
TEST(transfer_url_reader, builds_urls)
{
    const std::string base = "http://h/p/";
    const struct {
        const char* path;
        const char* url;
    } cases[] = {
        {"HTTP://other/x y.zip", "HTTP://other/x%20y.zip"},  // a complete URL is kept, blanks escaped
        {"rel/dir/my file.zip", "http://h/p/rel/dir/my%20file.zip"},
        {"rel/a#b?c%d.zip", "http://h/p/rel/a%23b%3Fc%25d.zip"},
        {"htt", "http://h/p/htt"},
    };
    for (const auto& c : cases) EXPECT_EQ(ins_url_reader::url_for(base, c.path), c.url) << c.path;
}

TEST(transfer_url_reader, penalty_sequence_and_reset)
{
    log_capture log;
    std::int32_t count = 0;
    float until = -1.0f;
    // One more episode as the gate counts and logs it.
    const auto penalty = [&](double now) {
        const ins_penalty_step step = INS_next_penalty(count, until, now);
        INS_log_penalty("http://s/", 0x10000007, step, count);
        return step.penalty_seconds;
    };
    const float expected[] = {10, 70, 130, 190, 250, 310, 310};
    double now = 1000;
    for (float e : expected) {
        EXPECT_EQ(penalty(now), e);
        now = until + 5;  // failing again soon after each penalty
    }
    EXPECT_EQ(count, 7);
    // More than 300 s after the last penalty ended: the sequence starts again.
    EXPECT_EQ(penalty(until + 301.0), 10.0f);
    EXPECT_EQ(count, 1);
    const std::string text = log.text();
    EXPECT_NE(text.find("Server http://s/ hit error "), std::string::npos);
    EXPECT_NE(text.find("will time out for 310.000000 seconds.  Error count is now 6."), std::string::npos);
    EXPECT_NE(text.find("resetting error counter."), std::string::npos);
}

TEST(transfer_url_reader, rate_meter)
{
    ins_rate_meter meter;
    EXPECT_EQ(meter.average_rate(), -1.0f);
    meter.add_sample(1, 100);
    meter.add_sample(1, 500);  // same time: dropped
    EXPECT_FLOAT_EQ(meter.average_rate(), 100.0f);
    // 25 samples wrap the ring: only the last 19 intervals count.
    ins_rate_meter ring;
    for (int i = 1; i <= 25; ++i)
        ring.add_sample(static_cast<float>(i), static_cast<float>(i <= 6 ? i * 1000 : 6000 + (i - 6) * 10));
    EXPECT_FLOAT_EQ(ring.average_rate(), 10.0f);
    float n = 0, mean = 0, m2 = 0;
    ring.get_moments(n, mean, m2);
    EXPECT_EQ(n, 25.0f);
}

class transfer_url_fetch : public ::testing::Test {
protected:
    transfer_url_fetch() : m_server(m_root.str())
    {
        m_index = m_files.add_file("dir/a file.bin", "payload", INS_COMPRESS_NONE);
        write_file(m_root.path() / "rel/dir/a file.bin", "payload");
        m_old_connect = ins_url_reader::set_connect_timeout_seconds(5);
        // The program's limit: the transfer clock stands still until a test moves it past it, so a
        // loaded machine's slow first byte is never taken for a stall.
        m_old_stall = ins_url_reader::set_stall_limit_usec(60000000);
    }
    ~transfer_url_fetch() override
    {
        ins_url_reader::set_connect_timeout_seconds(m_old_connect);
        ins_url_reader::set_stall_limit_usec(m_old_stall);
        // What a test's readers answered after it stopped looking (a unit cut off as they were
        // stopped): the readers are gone by now, and the answers are ours to free.
        while (ins_encoded_file* left = pop_or_null(m_out, 0)) delete left;
    }
    ins_encoded_file* fetch(ins_url_reader& reader, const std::string& path)
    {
        m_in.push(ticket({static_cast<std::int32_t>(m_index)}, path), -1);
        return pop_or_null(m_out);
    }

    talvor_test::test_transfer_clock m_clock;
    transfer_files m_files;
    std::size_t m_index = 0;
    temp_dir m_root;
    test_http_server m_server;
    ins_req_queue m_in{8};
    ins_encoded_queue m_out{8};
    long m_old_connect = 0;
    std::uint64_t m_old_stall = 0;
};

TEST_F(transfer_url_fetch, downloads_and_classifies_answers)
{
    ins_url_reader reader(m_files.state().m_directory, &m_in, &m_out, m_server.url("/rel/"));
    EXPECT_EQ(reader.current_rate(), 0.0f);

    std::unique_ptr<ins_encoded_file> ok(fetch(reader, "dir/a file.bin"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->error.code, 0u);
    EXPECT_EQ(std::string(ok->bytes.begin(), ok->bytes.end()), "payload");
    EXPECT_EQ(ok->source, m_server.url("/rel/dir/a%20file.bin"));
    EXPECT_EQ(ok->indices, ins_index_list{static_cast<std::int32_t>(m_index)});
    EXPECT_EQ(m_server.requests().back().header("User-Agent"), "") << "the pipeline sends no user agent";

    std::unique_ptr<ins_encoded_file> missing(fetch(reader, "dir/nothing.bin"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->error.code, 0x20000194u);
    EXPECT_EQ(missing->error.error_class, INS_ERR_CLASS_DOWNLOAD);
    EXPECT_TRUE(missing->bytes.empty());
    EXPECT_TRUE(missing->source.empty());

    // A connection dropped mid-file is the connection's failure, named with its URL, and costs
    // the server its penalty; it is never an empty download to be taken for a damaged archive.
    m_server.set_fault("/rel/dir/a%20file.bin", http_fault::dropped_after(3));
    std::unique_ptr<ins_encoded_file> partial(fetch(reader, "dir/a file.bin"));
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->error.code, 0x10000012u);
    EXPECT_EQ(partial->error.message, m_server.url("/rel/dir/a%20file.bin"));
    EXPECT_TRUE(partial->bytes.empty());
    EXPECT_EQ(reader.error_count(), 1);
    EXPECT_GT(reader.current_rate(), 0.0f);
}

// A unit served past the size the directory gives it, however the answer says so, fails at once
// as its server's failure: the server is benched, so that the unit goes to another, and no byte
// past the size counts as the unit arriving (which would hold off the stall limit and the give-up).
TEST_F(transfer_url_fetch, a_unit_served_past_its_size_fails_at_once_at_its_server)
{
    m_server.set_response("/rel/big.bin", std::string(3u << 20, 'x'));
    const std::uint64_t limit = INS_download_limit_bytes(m_files.state().m_directory, {static_cast<int>(m_index)});
    const struct {
        const char* name;
        const char* path;
        http_fault answer;
        std::uint64_t most_received;  // bytes that count as the unit arriving
    } cases[] = {
        {"a body far longer than the unit", "big.bin", {}, 0},
        {"a Content-Length far past the unit, at a trickle", "dir/a file.bin",
         http_fault::body_past_its_size(10000000000, 2048), 0},
        {"a chunked body without end, at a trickle", "dir/a file.bin", http_fault::body_past_its_size(0, 2048), limit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.set_fault("/rel/dir/a%20file.bin", c.answer);
        auto gate = std::make_shared<ins_server_gate>(m_server.url("/rel/"));
        ins_url_reader reader(m_files.state().m_directory, &m_in, &m_out, gate);
        std::unique_ptr<ins_encoded_file> answer(fetch(reader, c.path));
        ASSERT_TRUE(answer) << "still reading";
        EXPECT_EQ(answer->error.code, INS_ERR_TOO_LONG);
        EXPECT_EQ(answer->error.message, m_server.url("/rel/") + ins_url_reader::url_for("", c.path));
        EXPECT_TRUE(answer->bytes.empty());
        EXPECT_FALSE(answer->error.turned_away);
        EXPECT_TRUE(gate->benched());
        EXPECT_EQ(gate->error_count(), 1);
        EXPECT_LE(reader.bytes_received(), c.most_received);
        EXPECT_EQ(reader.receiving_since_usec(), ins_url_reader::k_not_receiving);
    }
}

// A disk that fills while a large unit streams to it fails the ticket with the file on the disk
// that could not be written, not the unit's address.
TEST_F(transfer_url_fetch, a_full_disk_while_a_unit_streams_names_the_file_on_the_disk)
{
    temp_dir inst;
    fs::create_directories(inst.path() / "dir");
    const std::uint64_t saved_threshold = INS_set_stream_threshold_bytes(0);
    const FILE_write_fn saved_write = FILE_set_write_hook([](int, const void*, std::size_t) -> long {
        errno = ENOSPC;
        return -1;
    });
    {
        ins_url_reader reader(m_files.state().m_directory, &m_in, &m_out, m_server.url("/rel/"),
                              FILE_root::open(inst.str()));
        std::unique_ptr<ins_encoded_file> full(fetch(reader, "dir/a file.bin"));
        ASSERT_TRUE(full);
        EXPECT_EQ(full->error.code, UTL_err_from_errno(ENOSPC));
        EXPECT_EQ(full->error.message, inst.str() + "dir/a file.bin");
    }
    FILE_set_write_hook(saved_write);
    INS_set_stream_threshold_bytes(saved_threshold);
}

TEST_F(transfer_url_fetch, refused_server_sits_out_a_penalty_until_aborted)
{
    closed_port port;
    ins_url_reader reader(m_files.state().m_directory, &m_in, &m_out,
                          "http://127.0.0.1:" + std::to_string(port.port()) + "/x/");
    std::unique_ptr<ins_encoded_file> refused(fetch(reader, "dir/a file.bin"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error.code, 0x10000007u);
    EXPECT_EQ(refused->indices.size(), 1u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!reader.in_penalty_box() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(reader.in_penalty_box());
    EXPECT_EQ(reader.error_count(), 1);

    m_in.push(ticket({1, 2}, "queued.zip"), -1);
    const auto start = std::chrono::steady_clock::now();
    reader.abort();
    EXPECT_FALSE(reader.in_penalty_box());
    std::unique_ptr<ins_encoded_file> cancelled(pop_or_null(m_out));
    EXPECT_LT(std::chrono::steady_clock::now() - start, talvor_test::k_prompt_limit);  // the penalty is 70 s
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->error.code, INS_ERR_CANCELLED);
    EXPECT_TRUE(cancelled->indices.empty());
}

// A server that turns away the one reader connected to its host is failing, not full: its gate is
// benched for the penalty, or as long as its Retry-After asks when that is longer (up to the
// longest penalty), and the answer is the unit's error.
TEST_F(transfer_url_fetch, a_lone_reader_turned_away_benches_its_server_as_long_as_it_asks)
{
    const struct {
        int status;
        int retry_after;
        float bench_seconds;
    } cases[] = {
        {503, 0, 10},
        {429, 120, 120},
        {503, 100000, 310},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " Retry-After " + std::to_string(c.retry_after));
        m_server.set_fault("/rel/dir/a%20file.bin", http_fault::busy(c.status, c.retry_after));
        auto gate = std::make_shared<ins_server_gate>(m_server.url("/rel/"));
        ins_url_reader reader(m_files.state().m_directory, &m_in, &m_out, gate);
        std::unique_ptr<ins_encoded_file> answer(fetch(reader, "dir/a file.bin"));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->error.code, 0x20000000u | static_cast<unsigned>(c.status));
        EXPECT_FALSE(answer->error.turned_away);
        EXPECT_NEAR(gate->seconds_benched_left(), c.bench_seconds, 1.0f);
        EXPECT_EQ(gate->error_count(), 1);
    }
}

// A probe of a benched server that has received nothing yet (the server holds its answer, as one
// that accepts and never replies does) hands its unit back at once when asked: a retry for the
// others, neither the unit's failure nor news of the server, whose bench goes on.
TEST_F(transfer_url_fetch, a_probe_that_received_nothing_hands_its_unit_back_when_asked)
{
    m_server.set_fault("/rel/dir/a%20file.bin", http_fault::held());
    auto gate = std::make_shared<ins_server_gate>(m_server.url("/rel/"));
    ins_url_reader reader(m_files.state().m_directory, &m_in, &m_out, gate);
    gate->report_failure(UTL_make_err(UTL_ERR_CURL, UTL_TRANSFER_TIMED_OUT), 0, INS_transfer_usec_now());
    gate->allow_probe();
    m_in.push(ticket({static_cast<std::int32_t>(m_index)}, "dir/a file.bin"), -1);
    ASSERT_TRUE(m_server.wait_for_requests(1, 20000));
    gate->hand_back_probes();
    std::unique_ptr<ins_encoded_file> answer(pop_or_null(m_out));
    m_server.release_held();
    ASSERT_TRUE(answer) << "the probe held its unit until the server answered";
    EXPECT_TRUE(answer->error.turned_away);
    EXPECT_EQ(answer->indices.size(), 1u);
    EXPECT_TRUE(gate->benched());
    EXPECT_EQ(gate->error_count(), 1);
}

// A server out of reach comes back at its probe's first bytes, not at the end of the probe's unit:
// after a connection it closed unanswered, the probe of a long unit (two minutes at its rate)
// is answered, and at that instant on the transfer clock the bench is over, the count is the one
// from before and the other reader takes the next unit while the probe's still arrives.
TEST_F(transfer_url_fetch, a_server_out_of_reach_serves_again_from_its_probes_first_bytes)
{
    const std::string big(64 * 1024, 'b');
    const auto big_index = static_cast<std::int32_t>(m_files.add_file("dir/big.bin", big, INS_COMPRESS_NONE));
    write_file(m_root.path() / "rel/dir/big.bin", big);
    const std::string server = m_server.url("/rel/");
    auto host = std::make_shared<ins_host_connections>(m_server.host());
    auto gate = std::make_shared<ins_server_gate>(server, host);
    ins_url_reader first(m_files.state().m_directory, &m_in, &m_out, gate);
    ins_url_reader second(m_files.state().m_directory, &m_in, &m_out, gate);
    // Both readers take the queue's end markers before either is destroyed, however the test ends.
    struct stop_both {
        ins_url_reader& a;
        ins_url_reader& b;
        ~stop_both()
        {
            a.abort();
            b.abort();
            a.finish_input();
            b.finish_input();
        }
    } stop{first, second};
    const auto small = static_cast<std::int32_t>(m_index);

    m_server.set_fault("/rel/dir/a%20file.bin", http_fault::refused());
    m_in.push(ticket({small}, "dir/a file.bin"), -1);
    std::unique_ptr<ins_encoded_file> refused(pop_or_null(m_out));
    ASSERT_TRUE(refused);
    ASSERT_NE(refused->error.code, 0u);
    ASSERT_EQ(host->pace_state(server), ins_pace_state::away);
    ASSERT_TRUE(gate->benched());

    // Back, serving the big unit slowly; its probe is due, as the runner finds.
    m_server.clear_faults();
    m_server.set_fault("/rel/dir/big.bin", http_fault::throttled(512));
    while (!host->probe_due(m_clock.now(), server)) m_clock.advance(std::chrono::milliseconds(100));
    const std::uint64_t back = m_clock.now();
    const std::size_t asked_before = m_server.request_count();
    gate->allow_probe();
    m_in.push(ticket({big_index}, "dir/big.bin"), -1);
    ASSERT_TRUE(m_server.wait_for_requests(asked_before + 1, 20000));
    m_in.push(ticket({small}, "dir/a file.bin"), -1);
    std::unique_ptr<ins_encoded_file> next(pop_or_null(m_out, 60000));
    ASSERT_TRUE(next) << "nothing came back within a minute";
    EXPECT_EQ(next->indices, ins_index_list{small}) << "the other reader waited for the end of the probe's unit";
    EXPECT_EQ(next->error.code, 0u);
    EXPECT_EQ(m_clock.now(), back);
    EXPECT_FALSE(gate->benched());
    EXPECT_EQ(host->pace_state(server), ins_pace_state::free);
    EXPECT_EQ(host->places(server), 2);
}

// A server benched out of reach whose probe is answered with a refusal answers again: the bench of
// its outage ends there, and its pace says when it is asked next, not a penalty of a minute or more.
TEST_F(transfer_url_fetch, a_server_out_of_reach_that_answers_a_probe_with_a_refusal_leaves_its_bench)
{
    const std::string server = m_server.url("/rel/");
    auto host = std::make_shared<ins_host_connections>(m_server.host());
    host->answered_before(server);
    auto gate = std::make_shared<ins_server_gate>(server, host);
    ins_url_reader reader(m_files.state().m_directory, &m_in, &m_out, gate);
    m_server.set_fault("/rel/dir/a%20file.bin", http_fault::refused());
    std::unique_ptr<ins_encoded_file> refused(fetch(reader, "dir/a file.bin"));
    ASSERT_TRUE(refused);
    ASSERT_EQ(host->pace_state(server), ins_pace_state::away);
    ASSERT_GE(gate->seconds_benched_left(), 9.0f) << "the first penalty";

    m_server.set_fault("/rel/dir/a%20file.bin", http_fault::busy(503, 0));
    while (!host->probe_due(m_clock.now(), server)) m_clock.advance(std::chrono::milliseconds(100));
    gate->allow_probe();
    std::unique_ptr<ins_encoded_file> answer(fetch(reader, "dir/a file.bin"));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->error.turned_away);
    EXPECT_FALSE(gate->benched());
    EXPECT_NE(host->pace_state(server), ins_pace_state::away);
}

// A server whose host answered the server list or the directory in this flow (as the download
// runner tells the host's places) is up: a lone reader it turns away is paced, its unit goes back
// to the queue, and its server is not benched.
TEST_F(transfer_url_fetch, a_lone_reader_turned_away_by_a_server_that_answered_before_is_paced)
{
    for (const int status : {503, 429}) {
        SCOPED_TRACE(status);
        m_server.set_fault("/rel/dir/a%20file.bin", http_fault::busy(status, 0));
        auto host = std::make_shared<ins_host_connections>(m_server.host());
        host->answered_before(m_server.url("/rel/"));
        auto gate = std::make_shared<ins_server_gate>(m_server.url("/rel/"), host);
        ins_url_reader reader(m_files.state().m_directory, &m_in, &m_out, gate);
        std::unique_ptr<ins_encoded_file> answer(fetch(reader, "dir/a file.bin"));
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->error.turned_away);
        EXPECT_FALSE(gate->benched());
        EXPECT_EQ(gate->error_count(), 0);
        EXPECT_GT(gate->host().pace_usec(m_server.url("/rel/")), 0u);
    }
}

// A reader that finds no place free at its host waits on the host's signal, not in naps in its
// penalty box: a place given back starts its ticket, and an abort ends the wait.
TEST_F(transfer_url_fetch, a_reader_without_a_place_waits_for_the_hosts_signal)
{
    auto host = std::make_shared<ins_host_connections>(m_server.host());
    auto gate = std::make_shared<ins_server_gate>(m_server.url("/rel/"), host);
    // A transfer of the server's own holds its one place before its reader comes.
    const std::string other = m_server.url("/rel/");
    ASSERT_EQ(host->try_take_place(0, other), 1);
    ASSERT_EQ(host->places(other), 1);
    {
        ins_url_reader reader(m_files.state().m_directory, &m_in, &m_out, gate);
        m_in.push(ticket({static_cast<std::int32_t>(m_index)}, "dir/a file.bin"), -1);
        ASSERT_TRUE(wait_until([&] { return host->readers_waiting() == 1; }));
        EXPECT_FALSE(reader.in_penalty_box());
        EXPECT_EQ(m_server.request_count(), 0u);
        host->release_place(false, true, 0, 0, other);
        std::unique_ptr<ins_encoded_file> fetched(pop_or_null(m_out));
        ASSERT_TRUE(fetched);
        EXPECT_EQ(fetched->error.code, 0u);

        ASSERT_EQ(host->try_take_place(INS_transfer_usec_now(), other), 1);
        m_in.push(ticket({static_cast<std::int32_t>(m_index)}, "dir/a file.bin"), -1);
        ASSERT_TRUE(wait_until([&] { return host->readers_waiting() == 1; }));
        reader.abort();
        std::unique_ptr<ins_encoded_file> cancelled(pop_or_null(m_out));
        ASSERT_TRUE(cancelled);
        EXPECT_EQ(cancelled->error.code, INS_ERR_CANCELLED);
    }
    EXPECT_EQ(host->readers_waiting(), 0);
    EXPECT_EQ(m_server.request_count(), 1u);
}

TEST_F(transfer_url_fetch, stalled_transfer_times_out_and_abort_stops_a_transfer)
{
    m_server.set_fault("/rel/dir/a%20file.bin", http_fault::stalled());
    {
        ins_url_reader reader(m_files.state().m_directory, &m_in, &m_out, m_server.url("/rel/"));
        m_in.push(ticket({static_cast<std::int32_t>(m_index)}, "dir/a file.bin"), -1);
        ASSERT_TRUE(m_server.wait_for_requests(1, 10000));
        m_clock.advance(std::chrono::seconds(61));  // no byte for longer than the limit
        std::unique_ptr<ins_encoded_file> stalled(pop_or_null(m_out));
        ASSERT_TRUE(stalled);
        EXPECT_EQ(stalled->error.code, 0x1000001Cu);
        EXPECT_EQ(reader.error_count(), 1);
    }  // destruction ends the 10 s penalty at once

    ins_url_reader::set_stall_limit_usec(std::chrono::microseconds(talvor_test::k_never).count());
    ins_url_reader reader(m_files.state().m_directory, &m_in, &m_out, m_server.url("/rel/"));
    m_in.push(ticket({0}, "dir/a file.bin"), -1);
    ASSERT_TRUE(m_server.wait_for_requests(2, 10000));
    const auto start = std::chrono::steady_clock::now();
    reader.abort();
    std::unique_ptr<ins_encoded_file> aborted(pop_or_null(m_out));
    EXPECT_LT(std::chrono::steady_clock::now() - start, talvor_test::k_prompt_limit);
    ASSERT_TRUE(aborted);
    EXPECT_EQ(aborted->error.code, INS_ERR_CANCELLED);
    EXPECT_EQ(reader.error_count(), 0);
}

// ================================================================================================
// Disc reader
// ================================================================================================
TEST(transfer_dvd_reader, reads_fails_and_cancels)
{
    log_capture log;
    temp_dir disc;
    write_file(disc.path() / "v/a.zip", "zipbytes");
    ins_req_queue in(8);
    ins_encoded_queue out(8);
    UTL_installer_directory directory;
    ins_dvd_reader reader(directory, &in, &out);

    in.push(ticket({3}, disc.file("v/a.zip")), -1);
    in.push(ticket({4}, disc.file("v/missing.zip")), -1);
    std::unique_ptr<ins_encoded_file> ok(pop_or_null(out)), missing(pop_or_null(out));
    ASSERT_TRUE(ok && missing);
    EXPECT_EQ(std::string(ok->bytes.begin(), ok->bytes.end()), "zipbytes");
    EXPECT_EQ(ok->source, disc.file("v/a.zip"));
    EXPECT_EQ(missing->error.code, INS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(missing->error.error_class, INS_ERR_CLASS_DISC);
    EXPECT_EQ(missing->indices, ins_index_list{4});
    EXPECT_NE(log.text().find("Reading file: " + disc.file("v/missing.zip")), std::string::npos);

    EXPECT_EQ(reader.abort(), 0);
    in.push(ticket({5}, disc.file("v/a.zip")), -1);
    std::unique_ptr<ins_encoded_file> cancelled(pop_or_null(out));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->error.code, INS_ERR_CANCELLED);
    EXPECT_TRUE(cancelled->bytes.empty());
    EXPECT_TRUE(cancelled->indices.empty());
}

// ================================================================================================
// Decompressor
// ================================================================================================
// Every case runs twice: with the download in memory, and held in a file beside its first target
// as large downloads are (each file is then unpacked beside its own target).
class transfer_decompressor : public ::testing::TestWithParam<bool> {
protected:
    // One ticket through a fresh decompressor.
    std::unique_ptr<ins_decoded_file> decode(ins_index_list indices, const std::string& bytes,
                                             ins_error_info error = {})
    {
        UTL_fifo<ins_encoded_file*> in(4);
        UTL_fifo<ins_decoded_file*> out(4);
        ins_decompressor stage(m_files.state().m_directory, &in, &out, FILE_root::open(m_files.folder()), 2);
        auto* e = new ins_encoded_file;
        if (GetParam() && error.empty()) {
            for (std::int32_t i : indices)
                fs::create_directories(
                    fs::path(m_files.folder() + m_files.state().m_directory.current(i).m_path).parent_path());
            e->spool = ins_owned_file(
                FILE_temp_path_for(m_files.folder() + m_files.state().m_directory.current(indices.front()).m_path));
            write_file(e->spool.path(), bytes);
        } else {
            e->bytes.assign(bytes.begin(), bytes.end());
        }
        e->indices = std::move(indices);
        e->source = "http://server/unit.zip";
        e->error = error;
        in.push(e, -1);
        return std::unique_ptr<ins_decoded_file>(pop_or_null(out));
    }
    static std::string bytes_of(const ins_decoded_item& item)
    {
        return item.staged.empty() ? std::string(item.bytes.begin(), item.bytes.end()) : read_file(item.staged.path());
    }
    // Temporary files left in the installation once every record is gone.
    int leftovers() const
    {
        int n = 0;
        for (const auto& e : fs::recursive_directory_iterator(m_files.folder()))
            n += FILE_is_temp_file_name(e.path().filename().string()) ? 1 : 0;
        return n;
    }

    transfer_files m_files;
};

INSTANTIATE_TEST_SUITE_P(memory_and_files, transfer_decompressor, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "through_files" : "in_memory"; });

TEST_P(transfer_decompressor, unpacks_the_ticket_files)
{
    const auto a = static_cast<std::int32_t>(m_files.add_file("Folder/a.txt", "alpha", INS_COMPRESS_FOLDER));
    const auto b = static_cast<std::int32_t>(m_files.add_file("Folder/b.txt", "beta", INS_COMPRESS_FOLDER));
    const auto c = static_cast<std::int32_t>(m_files.add_file("One/c.txt", "gamma", INS_COMPRESS_ZIP));

    // A folder archive with a member the ticket does not ask for: that one is ignored.
    auto folder = decode({a, b}, zip_bytes({{"b.txt", "beta"}, {"other.txt", "x"}, {"a.txt", "alpha"}}));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->error.code, 0u);
    ASSERT_EQ(folder->items.size(), 2u);
    EXPECT_EQ(folder->items[0].index, b);
    EXPECT_EQ(bytes_of(folder->items[0]), "beta");
    EXPECT_EQ(bytes_of(folder->items[1]), "alpha");

    auto single = decode({c}, zip_bytes({{"c.txt", "gamma"}}));
    ASSERT_TRUE(single && single->items.size() == 1);
    EXPECT_TRUE(single->items[0].error.empty());
    EXPECT_EQ(bytes_of(single->items[0]), "gamma");
    EXPECT_EQ(single->items[0].staged.empty(), !GetParam());
    folder.reset();
    single.reset();
    EXPECT_EQ(leftovers(), 0);
}

TEST_P(transfer_decompressor, failures)
{
    log_capture log;
    const auto zipped = static_cast<std::int32_t>(m_files.add_file("One/c.txt", "gamma", INS_COMPRESS_ZIP));
    const auto stored = static_cast<std::int32_t>(m_files.add_file("Stored/s.bin", "stored", INS_COMPRESS_NONE));
    const auto seven = static_cast<std::int32_t>(m_files.add_file("Seven/s.bin", "seven", INS_COMPRESS_7Z));
    std::string bad_crc = zip_bytes({{"c.txt", "gamma"}});
    break_crcs(bad_crc);
    ins_error_info download_error;
    download_error.set(0x20000194, "http://server/unit.zip", INS_ERR_CLASS_DOWNLOAD, "x", 1);

    // A ticket's error names the unit, and the member that failed in it.
    const std::string unit = "http://server/unit.zip", member = "http://server/unit.zip: c.txt";
    struct {
        const char* name;
        std::int32_t index;
        std::string bytes;
        ins_error_info error;
        UTL_err_code ticket_error;
        UTL_err_code item_error;  // of the one item, when the ticket has no error
        std::string subject;      // the ticket error's message, or the item's when given
    } cases[] = {
        {"empty download", zipped, "", {}, INS_ERR_ARCHIVE_OPEN, 0, unit},
        {"not a zip", zipped, "garbage bytes", {}, INS_ERR_ARCHIVE_OPEN, 0, unit},
        {"7z unit opened as zip", seven, "7z\xbc\xaf\x27\x1c", {}, INS_ERR_ARCHIVE_OPEN, 0, unit},
        {"bad crc", zipped, bad_crc, {}, 0x5FFFFF97, 0, member},
        // The member the unit lacks is named with the unit, as missing (not as read short).
        {"member in a subfolder", zipped, zip_bytes({{"One/c.txt", "gamma"}}), {}, 0, INS_ERR_MEMBER_MISSING, member},
        {"member name longer than the name buffer",
         zipped,
         zip_bytes({{std::string(300, 'n'), "gamma"}}),
         {},
         0,
         INS_ERR_MEMBER_MISSING,
         member},
        {"wrong contents", zipped, zip_bytes({{"c.txt", "GAMMA"}}), {}, 0, INS_ERR_CHECKSUM, {}},
        {"stored, wrong contents", stored, "tampered", {}, 0, INS_ERR_CHECKSUM, {}},
        {"member larger than the directory says",
         zipped,
         zip_bytes({{"c.txt", std::string(2u << 20, 'z')}}),
         {},
         0x5FFFFF99,
         0,
         member},
        {"download error passes", zipped, "", download_error, 0x20000194, 0, unit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode({c.index}, c.bytes, c.error);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->indices, ins_index_list{c.index});
        EXPECT_EQ(decoded->error.code, c.ticket_error);
        if (c.ticket_error) {
            if (c.error.empty()) {
                EXPECT_EQ(decoded->error.message, c.subject);
                EXPECT_EQ(decoded->error.error_class, INS_ERR_CLASS_UNPACK);
            }
            continue;
        }
        ASSERT_EQ(decoded->items.size(), 1u);
        EXPECT_EQ(decoded->items[0].error.code, c.item_error);
        if (!c.subject.empty()) {
            EXPECT_EQ(decoded->items[0].error.message, c.subject);
        }
        EXPECT_TRUE(decoded->items[0].bytes.empty());
        EXPECT_TRUE(decoded->items[0].staged.empty());
    }
    EXPECT_EQ(leftovers(), 0) << "a failed ticket leaves nothing in the installation";
    auto mismatch = decode({stored}, "tampered");
    ASSERT_TRUE(mismatch && mismatch->items.size() == 1);
    EXPECT_EQ(mismatch->items[0].error.message, "Stored/s.bin-" + sample_release_md5("tampered"));
    if (GetParam()) return;
    const std::string text = log.text();
    EXPECT_NE(text.find("http://server/unit.zip: Original DL blob size: 0"), std::string::npos);
    EXPECT_NE(text.find("Raw file checksum: " + sample_release_md5(bad_crc)), std::string::npos);
}

// ================================================================================================
// Disk writer
// ================================================================================================
TEST(transfer_hd_writer, writes_verified_files_and_reports_each_failure)
{
    log_capture log;
    transfer_files files;
    const auto plain = static_cast<std::int32_t>(files.add_file("Folder/plain.txt", "text", INS_COMPRESS_FOLDER));
    const auto script = static_cast<std::int32_t>(files.add_file("Folder/run.sh", "#!/bin/sh\n", INS_COMPRESS_FOLDER));
    const auto elf = static_cast<std::int32_t>(files.add_file("Folder/prog",
                                                              std::string("\x7f"
                                                                          "ELF\x02",
                                                                          5),
                                                              INS_COMPRESS_FOLDER));
    const auto blocked = static_cast<std::int32_t>(files.add_file("Folder/blocked", "x", INS_COMPRESS_FOLDER));
    const auto unverified = static_cast<std::int32_t>(files.add_file("Folder/bad.txt", "y", INS_COMPRESS_FOLDER));
    fs::create_directories(fs::path(files.folder()) / "Folder/blocked");  // a folder where the file goes
    files.write("Folder/plain.txt", "old text");

    UTL_fifo<ins_decoded_file*> in(4);
    UTL_fifo<ins_file_result*> out(4);
    ins_hd_writer writer(files.state().m_directory, &in, &out, FILE_root::open(files.state().m_install_folder));
    auto* decoded = new ins_decoded_file;
    decoded->indices = {plain, script, elf, blocked, unverified};
    auto item = [&](std::int32_t index, const std::string& bytes) {
        ins_decoded_item it;
        it.index = index;
        it.bytes.assign(bytes.begin(), bytes.end());
        decoded->items.push_back(std::move(it));
    };
    item(plain, "text");
    item(script, "#!/bin/sh\n");
    item(elf, std::string("\x7f"
                          "ELF\x02",
                          5));
    item(blocked, "x");
    item(unverified, "");
    decoded->items.back().error.set(INS_ERR_CHECKSUM, "Folder/bad.txt-d41d8cd98f00b204e9800998ecf8427e", 2, "x", 1);
    in.push(decoded, -1);

    std::unique_ptr<ins_file_result> result(pop_or_null(out));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->statuses.size(), 5u);
    EXPECT_EQ(result->error.code, 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(result->statuses[i].error.code, 0u) << i;
    EXPECT_EQ(read_file(fs::path(files.folder()) / "Folder/plain.txt"), "text");
    EXPECT_EQ(files.record(plain).m_up_to_date, 1);
    EXPECT_EQ(files.record(plain).m_present_checksum, files.record(plain).m_wanted_checksum);

    auto mode = [&](const char* name) {
        struct stat st {};
        ::stat((files.folder() + name).c_str(), &st);
        return st.st_mode & 0111;
    };
    EXPECT_EQ(mode("Folder/plain.txt"), 0u);
    EXPECT_NE(mode("Folder/run.sh"), 0u);
    EXPECT_NE(mode("Folder/prog"), 0u);

    EXPECT_EQ(result->statuses[3].error.error_class, INS_ERR_CLASS_LOCAL_DISK);
    EXPECT_NE(result->statuses[3].error.code, 0u);
    EXPECT_EQ(result->statuses[3].error.message, files.folder() + "Folder/blocked");
    EXPECT_EQ(files.record(blocked).m_up_to_date, 0);
    EXPECT_NE(log.text().find("Writing file: " + files.folder() + "Folder/blocked"), std::string::npos);
    EXPECT_EQ(result->statuses[4].error.code, INS_ERR_CHECKSUM);
    EXPECT_FALSE(fs::exists(fs::path(files.folder()) / "Folder/bad.txt"));

    // Nothing but the installed names: no temporary file stays behind.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(files.folder()) / "Folder"))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"blocked", "plain.txt", "prog", "run.sh"}));

    // A ticket that failed as a whole writes nothing.
    auto* failed = new ins_decoded_file;
    failed->indices = {unverified};
    failed->error.set(INS_ERR_ARCHIVE_OPEN, "u", 2, "x", 1);
    ins_decoded_item it;
    it.index = unverified;
    it.bytes = {'y'};
    failed->items.push_back(std::move(it));
    in.push(failed, -1);
    std::unique_ptr<ins_file_result> none(pop_or_null(out));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->error.code, INS_ERR_ARCHIVE_OPEN);
    EXPECT_TRUE(none->statuses.empty());
    EXPECT_FALSE(fs::exists(fs::path(files.folder()) / "Folder/bad.txt"));
}

// The writer writes into the folder as it was held when the transfer began, whatever its path
// leads to by the time the files come: a link on the way pointed at the user's folder, the folder
// renamed away and another made at its name. A file unpacked beside its target before the change
// is put in place there too, and the folder the path leads to now receives nothing. A folder
// inside that the user replaced by a link to outside (scenery moved to another disk) receives its
// files there.
TEST(transfer_hd_writer, writes_only_into_the_folder_held_whatever_its_path_leads_to_now)
{
    enum class change { link_pointed_elsewhere, folder_made_again, folder_inside_made_a_link };
    const struct {
        const char* name;
        change how;
    } rows[] = {
        {"a link on the way points at the user's folder", change::link_pointed_elsewhere},
        {"the folder renamed away and made again", change::folder_made_again},
        {"a folder inside replaced by the user's link to outside", change::folder_inside_made_a_link},
    };
    auto listing = [](const std::string& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (!it->is_directory(ec) || it->is_symlink(ec))
                names.push_back(it->path().lexically_relative(folder).string());
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        log_capture log;
        transfer_files files;
        const auto top = static_cast<std::int32_t>(files.add_file("top.txt", "top", INS_COMPRESS_FOLDER));
        const auto deep = static_cast<std::int32_t>(files.add_file("Folder/Sub/deep.txt", "deep", INS_COMPRESS_FOLDER));
        const auto big = static_cast<std::int32_t>(files.add_file("big.bin", "big", INS_COMPRESS_NONE));
        temp_dir box;
        const std::string root = box.str();
        fs::create_directories(root + "A/inst");
        fs::create_directories(root + "B/inst");
        fs::create_directories(root + "outside");
        write_file(root + "B/inst/letter.txt", "Dear Sir");
        fs::create_directory_symlink("A", root + "L");
        const std::string path = root + "L/inst/";

        UTL_fifo<ins_decoded_file*> in(4);
        UTL_fifo<ins_file_result*> out(4);
        ins_hd_writer writer(files.state().m_directory, &in, &out, FILE_root::open(path));
        auto* decoded = new ins_decoded_file;
        decoded->indices = {top, deep, big};
        for (const auto& [index, bytes] : {std::pair{top, "top"}, std::pair{deep, "deep"}}) {
            ins_decoded_item it;
            it.index = index;
            it.bytes.assign(bytes, bytes + std::strlen(bytes));
            decoded->items.push_back(std::move(it));
        }
        // In flight: unpacked beside its target through the folder held, not yet in place.
        ins_decoded_item staged;
        staged.index = big;
        staged.staged = ins_owned_file(FILE_root::open(path), FILE_temp_path_for("big.bin"));
        {
            const FILE_fd fd(staged.staged.open_to_write(O_WRONLY | O_CREAT | O_EXCL, 0644));
            ASSERT_GE(fd.get(), 0) << std::strerror(errno);
            ASSERT_EQ(::write(fd.get(), "big", 3), 3);
        }
        decoded->items.push_back(std::move(staged));

        std::string held = root + "A/inst/", other;
        switch (r.how) {
        case change::link_pointed_elsewhere:
            fs::remove(root + "L");
            fs::create_directory_symlink("B", root + "L");
            other = root + "B/inst/";
            break;
        case change::folder_made_again:
            fs::rename(root + "A/inst", root + "A/away");
            fs::create_directories(root + "A/inst");
            write_file(root + "A/inst/letter.txt", "Dear Sir");
            held = root + "A/away/";
            other = root + "A/inst/";
            break;
        case change::folder_inside_made_a_link:
            fs::create_directories(root + "outside/Sub");
            fs::create_directory_symlink(root + "outside", held + "Folder");
            other = root + "outside/";
            break;
        }
        in.push(decoded, -1);
        std::unique_ptr<ins_file_result> result(pop_or_null(out));
        ASSERT_TRUE(result);
        ASSERT_EQ(result->statuses.size(), 3u);

        EXPECT_EQ(result->statuses[0].error.code, 0u);
        EXPECT_EQ(read_file(held + "top.txt"), "top");
        EXPECT_EQ(result->statuses[2].error.code, 0u);
        EXPECT_EQ(read_file(held + "big.bin"), "big");
        if (r.how == change::folder_inside_made_a_link) {
            // The user moved a folder of the installation elsewhere and left a link: its files go
            // where the user put it, and the link stays.
            EXPECT_EQ(result->statuses[1].error.code, 0u);
            EXPECT_EQ(read_file(other + "Sub/deep.txt"), "deep");
            EXPECT_TRUE(fs::is_symlink(held + "Folder"));
            EXPECT_EQ(listing(held), (std::vector<std::string>{"Folder", "big.bin", "top.txt"}));
        } else {
            EXPECT_EQ(result->statuses[1].error.code, 0u);
            EXPECT_EQ(read_file(held + "Folder/Sub/deep.txt"), "deep");
            EXPECT_EQ(listing(held), (std::vector<std::string>{"Folder/Sub/deep.txt", "big.bin", "top.txt"}));
            EXPECT_EQ(listing(other), std::vector<std::string>{"letter.txt"});
            EXPECT_EQ(read_file(other + "letter.txt"), "Dear Sir");
        }
    }
}

// ---- The syncer ---------------------------------------------------------------------------------
namespace {
// What was synced, by path; nothing reaches the disk (the test watches the order, not the disk).
std::mutex s_synced_lock;
std::vector<fs::path> s_synced;
int record_fsync(int fd)
{
    std::error_code error;
    const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    std::lock_guard<std::mutex> hold(s_synced_lock);
    s_synced.push_back(path);
    return 0;
}
std::vector<fs::path> synced()
{
    std::lock_guard<std::mutex> hold(s_synced_lock);
    return s_synced;
}
}  // namespace

TEST(file_syncer, syncs_each_file_while_the_install_goes_on_and_at_the_end_only_the_folders_left)
{
    temp_dir dir;
    const std::vector<fs::path> files = {dir.file("a"), dir.file("b"), dir.file("c")};
    for (const fs::path& f : files) write_file(f.string(), "data");
    s_synced.clear();
    const FILE_fsync_fn saved = FILE_set_fsync_hook(&record_fsync);
    {
        ins_file_syncer syncer;
        for (const fs::path& f : files) syncer.add(f.string());
        // The install goes on meanwhile: the files are synced without waiting for its end.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (synced().size() < files.size() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::vector<fs::path> before = synced();
        ASSERT_EQ(before.size(), files.size());
        for (const fs::path& f : files)
            EXPECT_EQ(
                std::count_if(before.begin(), before.end(), [&](const fs::path& p) { return fs::equivalent(p, f); }), 1)
                << f;
        std::string failed;
        EXPECT_EQ(syncer.finish({dir.str()}, dir.str(), failed), 0u) << failed;
        // The end syncs nothing twice: only the folder that names them is left.
        const std::vector<fs::path> all = synced();
        ASSERT_EQ(all.size(), files.size() + 1);
        EXPECT_TRUE(fs::equivalent(all.back(), dir.path()));
    }
    FILE_set_fsync_hook(saved);
}

namespace {
// Records like record_fsync; the file named s_failing fails its sync with EIO.
std::string s_failing;
int record_fsync_failing_one(int fd)
{
    record_fsync(fd);
    std::error_code error;
    if (!s_failing.empty() &&
        fs::equivalent(fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error), s_failing, error)) {
        errno = EIO;
        return -1;
    }
    return 0;
}
bool was_synced(const fs::path& file)
{
    const std::vector<fs::path> all = synced();
    return std::any_of(all.begin(), all.end(), [&](const fs::path& p) {
        std::error_code error;
        return fs::equivalent(p, file, error);
    });
}
}  // namespace

// A file whose own sync failed fails the end, also when the end then syncs the whole file system
// (which would otherwise say nothing of it).
TEST(file_syncer, a_failed_sync_of_a_file_fails_the_end_past_the_count_too)
{
    temp_dir dir;
    write_file(dir.file("bad"), "data");
    write_file(dir.file("last"), "data");
    s_synced.clear();
    s_failing = dir.file("bad");
    const std::size_t saved_count = ins_file_syncer::set_max_single_syncs(1);
    const FILE_fsync_fn saved = FILE_set_fsync_hook(&record_fsync_failing_one);
    {
        ins_file_syncer syncer;
        syncer.add(dir.file("bad"));
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!was_synced(dir.file("bad")) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(was_synced(dir.file("bad")));
        syncer.add(dir.file("last"));
        std::string failed;
        EXPECT_EQ(syncer.finish({dir.str()}, dir.str(), failed), UTL_err_from_errno(EIO));
        EXPECT_EQ(failed, dir.file("bad"));
    }
    FILE_set_fsync_hook(saved);
    ins_file_syncer::set_max_single_syncs(saved_count);
    s_failing.clear();
}

// Without a worker thread the end syncs every file and folder itself, and reports a failure.
TEST(file_syncer, with_no_worker_the_end_syncs_everything_on_the_calling_thread)
{
    temp_dir dir;
    for (const char* name : {"a", "b"}) write_file(dir.file(name), "data");
    const FILE_fsync_fn saved = FILE_set_fsync_hook(&record_fsync_failing_one);
    for (const char* failing : {"", "b"}) {
        SCOPED_TRACE(std::string("failing: ") + failing);
        s_synced.clear();
        s_failing = *failing ? dir.file(failing) : std::string();
        ins_file_syncer syncer(0);
        for (const char* name : {"a", "b"}) syncer.add(dir.file(name));
        std::string failed;
        const UTL_err_code code = syncer.finish({dir.str()}, dir.str(), failed);
        EXPECT_TRUE(was_synced(dir.file("a")));
        EXPECT_TRUE(was_synced(dir.file("b")));
        if (*failing) {
            EXPECT_EQ(code, UTL_err_from_errno(EIO));
            EXPECT_EQ(failed, dir.file("b"));
        } else {
            EXPECT_EQ(code, 0u) << failed;
            EXPECT_TRUE(was_synced(dir.path()));
        }
    }
    FILE_set_fsync_hook(saved);
    s_failing.clear();
}

TEST(file_syncer, past_a_count_of_files_syncs_the_file_system_once_instead_of_each_file_and_folder)
{
    // A sync per file is a few calls each, however little is left to write: past the limit one
    // sync of the file system costs less.
    temp_dir dir;
    write_file(dir.file("f"), "data");
    write_file(dir.file("last"), "data");
    s_synced.clear();
    const FILE_fsync_fn saved = FILE_set_fsync_hook(&record_fsync);
    {
        ins_file_syncer syncer;
        for (std::size_t i = 0; i < ins_file_syncer::k_max_single_syncs; ++i) syncer.add(dir.file("f"));
        syncer.add(dir.file("last"));
        std::string failed;
        EXPECT_EQ(syncer.finish({dir.str()}, dir.str(), failed), 0u) << failed;
        for (const fs::path& path : synced()) {
            EXPECT_FALSE(fs::equivalent(path, dir.path())) << "the folder was synced on its own";
            EXPECT_FALSE(fs::equivalent(path, dir.file("last"))) << "a file past the count was synced on its own";
        }
    }
    FILE_set_fsync_hook(saved);
}
