#pragma once
// plc-sim's Modbus TCP server (docs/modbus.md): HMIs and SCADA systems reach the virtual
// controller's inputs, outputs, markers, timers and run switch over the network. libmodbus frames
// the requests and the answers; which address is what, and what is refused, is the table in
// ModbusServer.cpp. The server runs inside plc-sim's server loop, on its one thread: a Modbus
// request and a serial exchange are served one after the other and never see each other's half
// done, and a write is in the images before the next scan, as the serial host's are.
#include <modbus.h>
#include <poll.h>

#include <span>
#include <string>
#include <vector>

#include "Options.h"
#include "VirtualController.h"

namespace quillon::sim {

class ModbusServer {
 public:
  explicit ModbusServer(VirtualController& controller) : controller_(controller) {}
  ~ModbusServer();
  ModbusServer(const ModbusServer&) = delete;
  ModbusServer& operator=(const ModbusServer&) = delete;

  // Listens on `address`; false with `message` when it cannot.
  bool Listen(const ModbusAddress& address, std::string& message);
  // Where it listens, as HOST:PORT, with the port the system chose for port 0.
  std::string Where() const;

  // Appends what the loop waits on for it: the listening socket and every client's.
  void Watch(std::vector<pollfd>& entries) const;
  // Serves what the wait found on `entries`, the ones Watch appended, in their order.
  void Serve(std::span<const pollfd> entries);

 private:
  void Accept();
  // Answers one request of `client`; false when the client is gone or broke the framing.
  bool Answer(int client);
  // Answers the request in `query` (`length` bytes) by the table: its values, its write taken,
  // or an exception. Negative when the answer could not be sent.
  int Reply(int client, const std::uint8_t* query, int length);

  VirtualController& controller_;
  modbus_t* context_ = nullptr;
  modbus_mapping_t* mapping_ = nullptr;  // the registers libmodbus answers from, filled per request
  int listener_ = -1;
  std::vector<int> clients_;
};

}  // namespace quillon::sim
