#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace lumsim::testing {

// `count` clients of 127.0.0.1:port, from 127.0.0.10 and 127.0.0.11 in turn, each sending a GET
// of `path` one byte a second until stopped: none of them finishes a request while a test runs.
class SlowClients {
public:
    SlowClients(int port, const std::string& path, int count);
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;
    ~SlowClients();

    // Ends every client and waits for their threads.
    void stop();
    // How many connected.
    int connected() const { return _connected; }

private:
    std::atomic<bool> _done{false};
    std::atomic<int> _connected{0};
    std::vector<std::thread> _threads;
};

} // namespace lumsim::testing
