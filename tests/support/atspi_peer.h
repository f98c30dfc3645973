// The accessibility bridge on a private connection to one peer (a socket
// pair, no bus daemon), for the tests and the fuzz target: the client end
// sends calls as a screen reader would, the bridge answers them.
#pragma once

#include <sys/socket.h>
#include <systemd/sd-bus.h>

#include <cstdlib>
#include <memory>

#include "ui/atspi/bridge.h"

namespace tests {

struct AtspiPeer {
  sd_bus* client = nullptr;
  sd_bus* server = nullptr;  // the bridge's end, owned by the bridge
  std::unique_ptr<ui::atspi::AtspiBridge> bridge;

  // Both ends come up together (the authentication needs both to run);
  // anything that fails aborts: the tests cannot run without it.
  explicit AtspiPeer(ui::atspi::IAtspiHost* host = nullptr) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    sd_id128_t id{};
    if (sd_bus_new(&server) < 0 || sd_bus_set_fd(server, fds[0], fds[0]) < 0 || sd_id128_randomize(&id) < 0 ||
        sd_bus_set_server(server, 1, id) < 0 || sd_bus_set_anonymous(server, 1) < 0 || sd_bus_start(server) < 0) {
      std::abort();
    }
    if (sd_bus_new(&client) < 0 || sd_bus_set_fd(client, fds[1], fds[1]) < 0 || sd_bus_set_anonymous(client, 1) < 0 ||
        sd_bus_start(client) < 0) {
      std::abort();
    }
    for (int i = 0; i < 100 && (sd_bus_is_ready(server) <= 0 || sd_bus_is_ready(client) <= 0); ++i) {
      sd_bus_process(server, nullptr);
      sd_bus_process(client, nullptr);
    }
    if (sd_bus_is_ready(server) <= 0 || sd_bus_is_ready(client) <= 0) std::abort();
    bridge = ui::atspi::AtspiBridge::ForPeer(server, host);
    if (!bridge) std::abort();
  }
  ~AtspiPeer() {
    bridge.reset();
    sd_bus_flush_close_unref(client);
  }
  AtspiPeer(const AtspiPeer&) = delete;
  AtspiPeer& operator=(const AtspiPeer&) = delete;

  // Sends `m` (consumed) and lets both ends take turns until its answer is
  // in: the reply, or nothing after `turns` turns.
  sd_bus_message* Call(sd_bus_message* m, int turns = 64) {
    struct Answer {
      sd_bus_message* reply = nullptr;
      bool in = false;
    } answer;
    sd_bus_slot* slot = nullptr;
    const auto onReply = [](sd_bus_message* r, void* userdata, sd_bus_error*) -> int {
      auto* a = static_cast<Answer*>(userdata);
      a->reply = sd_bus_message_ref(r);
      a->in = true;
      return 1;
    };
    const int sent = sd_bus_call_async(client, &slot, m, onReply, &answer, 0);
    sd_bus_message_unref(m);
    if (sent < 0) return nullptr;
    for (int turn = 0; turn < turns && !answer.in; ++turn) {
      if (!bridge->Process()) break;
      sd_bus_process(client, nullptr);
    }
    sd_bus_slot_unref(slot);
    return answer.reply;
  }
};

}  // namespace tests
