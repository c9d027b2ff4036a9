// A server for the fuzzers of what a peer sends: the fuzzer's bytes are what
// the server answers, handed out in pieces of `piece` bytes a read; what the
// client sends is kept (up to 1 MiB) for the fuzzer to look at.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "net/connection.h"

namespace fuzz {

struct Script {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    size_t piece = 1;
    std::string sent;
};
inline Script script;

class ScriptedServer : public vim32::Connection {
public:
    vim32::NetResult StartTls(const std::string&, const std::string&, const vim32::Deadline&, std::string&) override {
        return vim32::NetResult::Ok;
    }
    vim32::NetResult Send(const char* data, size_t size, const vim32::Deadline&, std::string&) override {
        if (script.sent.size() < (1u << 20)) script.sent.append(data, size);
        return vim32::NetResult::Ok;
    }
    vim32::NetResult Receive(char* data, size_t size, size_t& received, const vim32::Deadline&,
                              std::string& error) override {
        if (script.at >= script.size) {
            error = "the server closed the connection";
            return vim32::NetResult::Closed;
        }
        received = script.size - script.at;
        if (received > script.piece) received = script.piece;
        if (received > size) received = size;
        for (size_t i = 0; i < received; ++i) data[i] = static_cast<char>(script.data[script.at + i]);
        script.at += received;
        return vim32::NetResult::Ok;
    }
    std::string LocalAddressLiteral() const override { return "[127.0.0.1]"; }
};

inline vim32::NetResult ConnectToScript(const std::string&, unsigned, unsigned, bool,
                                        std::unique_ptr<vim32::Connection>& out, std::string&) {
    out.reset(new ScriptedServer);
    return vim32::NetResult::Ok;
}

}  // namespace fuzz
