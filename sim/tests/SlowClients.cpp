/*
 * Starts one thread per client, each trickling its request byte by byte; _done ends the sending
 * and stop() joins the threads.
 */
#include "SlowClients.h"

#include "RawHttpClient.h"

#include <chrono>

namespace lumsim::testing {

SlowClients::SlowClients(int port, const std::string& path, int count) {
    using namespace std::chrono_literals;
    for (int i = 0; i < count; ++i) {
        _threads.emplace_back([this, port, path, i] {
            RawHttpClient client(port, "127.0.0." + std::to_string(10 + i % 2));
            if (!client.connected()) return;
            ++_connected;
            const std::string request = RawHttpClient::request("GET", path, port);
            for (size_t at = 0; at < request.size() && !_done; ++at) {
                if (!client.send(request.substr(at, 1))) return;
                // Ten sleeps of 100 ms make up the second between bytes, so a thread notices _done
                // after about 100 ms, not a whole second.
                for (int tick = 0; tick < 10 && !_done; ++tick)
                    std::this_thread::sleep_for(100ms);
            }
        });
    }
}

SlowClients::~SlowClients() {
    stop();
}

void SlowClients::stop() {
    _done = true;
    for (std::thread& thread : _threads)
        if (thread.joinable()) thread.join();
}

} // namespace lumsim::testing
