// A stand-in host for lumiora-sim's launch tests. It answers one JSON line per command:
//   {"cmd":"env"}             -> {"argv0":..., "deviceRoot":..., "screen":...}
//   {"cmd":"echo","text":T}   -> {"echo":T}
//   {"cmd":"burst","count":N} -> N lines {"n":i}, without reading meanwhile
//   {"cmd":"quit"}            -> {"quit":true}, then exit status 3
//   {"cmd":"die","signal":N}  -> no answer: ends by signal N (as a crashing host does)
//   {"cmd":"exit","status":N} -> no answer: exits with status N
// Anything else gets {"error":...}. An input that ends without quit exits with status 4, so a
// test sees whether lumiora-sim sent the quit.

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    auto env = [](const char* name) -> nlohmann::json {
        const char* value = std::getenv(name);
        return value ? nlohmann::json(value) : nlohmann::json(nullptr);
    };
    std::fprintf(stderr, "fake host: started\n");
    std::string line;
    while (std::getline(std::cin, line)) {
        nlohmann::json command = nlohmann::json::parse(line, nullptr, false);
        nlohmann::json answer;
        std::string name = command.is_object() ? command.value("cmd", "") : "";
        if (name == "env") {
            answer = {{"argv0", argc > 0 ? argv[0] : ""},
                      {"deviceRoot", env("DEVICE_ROOT")},
                      {"screen", env("LUM_SCREEN")}};
        } else if (name == "echo") {
            answer = {{"echo", command.value("text", "")}};
        } else if (name == "burst") {
            int count = command.value("count", 0);
            for (int i = 0; i < count; ++i)
                std::cout << nlohmann::json{{"n", i}}.dump() << '\n';
            std::cout.flush();
            continue;
        } else if (name == "die") {
            const int signal = command.value("signal", SIGKILL);
            std::signal(signal, SIG_DFL);
            std::raise(signal);
            return 5;
        } else if (name == "exit") {
            return command.value("status", 0);
        } else if (name == "quit") {
            std::cout << nlohmann::json{{"quit", true}}.dump() << std::endl;
            std::fprintf(stderr, "fake host: quit\n");
            return 3;
        } else {
            answer = {{"error", "unknown command"}, {"line", line}};
        }
        std::cout << answer.dump() << std::endl;
    }
    std::fprintf(stderr, "fake host: input ended without quit\n");
    return 4;
}
