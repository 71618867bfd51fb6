#include "ModbusServer.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>

#include "Translation.h"
#include "VirtualMachine.h"

namespace quillon::sim {
namespace {

// The four address spaces of Modbus, each numbered from 0.
enum class Space { kCoils, kDiscreteInputs, kInputRegisters, kHoldingRegisters };

enum class Item { kInputs, kOutputs, kMarkers, kTimers, kRunState, kErrorFlags };

struct Block {
  Space space;
  std::uint16_t first;
  std::uint16_t count;
  Item item;
  bool writable;  // a write to a block that is not is refused with exception 2
};

// The table of docs/modbus.md. An address no block holds is refused with exception 2; so is a
// request that runs from a block into a gap.
// clang-format off
constexpr Block kTable[] = {
  // space                    first  count                         item              writable
  {Space::kCoils,                 0, VirtualMachine::kInputs,      Item::kInputs,    true},   // x0-x255, written as a sensor would
  {Space::kCoils,              1000, VirtualMachine::kOutputs,     Item::kOutputs,   false},  // y0-y255: the program's to set
  {Space::kCoils,              2000, VirtualMachine::kMarkers,     Item::kMarkers,   true},   // m0-m1023
  {Space::kDiscreteInputs,        0, VirtualMachine::kInputs,      Item::kInputs,    false},  // x0-x255, for clients that look for inputs here
  {Space::kInputRegisters,        0, VirtualMachine::kTimers,      Item::kTimers,    false},  // the timers' values
  {Space::kHoldingRegisters,      0, 1,                            Item::kRunState,  true},   // 1 runs the program's cycle, 0 stops it
  {Space::kHoldingRegisters,      1, 1,                            Item::kErrorFlags, false}, // the VM's error flags
};
// clang-format on

// What libmodbus answers from must reach the end of every block: one past the last address of a
// space.
constexpr int End(Space space) {
  int end = 0;
  for (const Block& block : kTable) {
    if (block.space == space) end = std::max(end, block.first + block.count);
  }
  return end;
}

const Block* FindBlock(Space space, unsigned address) {
  for (const Block& block : kTable) {
    if (block.space == space && address >= block.first && address < block.first + block.count) return &block;
  }
  return nullptr;
}

// The functions served: the space each works on, whether it writes, and the most addresses one
// request may name (more is refused with exception 3).
struct Function {
  std::uint8_t code;
  Space space;
  bool write;
  bool single;  // one address, its value in place of a count
  unsigned most;
};

// clang-format off
constexpr Function kFunctions[] = {
  {MODBUS_FC_READ_COILS,              Space::kCoils,            false, false, MODBUS_MAX_READ_BITS},
  {MODBUS_FC_READ_DISCRETE_INPUTS,    Space::kDiscreteInputs,   false, false, MODBUS_MAX_READ_BITS},
  {MODBUS_FC_READ_HOLDING_REGISTERS,  Space::kHoldingRegisters, false, false, MODBUS_MAX_READ_REGISTERS},
  {MODBUS_FC_READ_INPUT_REGISTERS,    Space::kInputRegisters,   false, false, MODBUS_MAX_READ_REGISTERS},
  {MODBUS_FC_WRITE_SINGLE_COIL,       Space::kCoils,            true,  true,  1},
  {MODBUS_FC_WRITE_SINGLE_REGISTER,   Space::kHoldingRegisters, true,  true,  1},
  {MODBUS_FC_WRITE_MULTIPLE_COILS,    Space::kCoils,            true,  false, MODBUS_MAX_WRITE_BITS},
  {MODBUS_FC_WRITE_MULTIPLE_REGISTERS, Space::kHoldingRegisters, true, false, MODBUS_MAX_WRITE_REGISTERS},
};
// clang-format on

// Clients beyond this many are let in and closed at once, so that a client that never hangs up
// cannot make plc-sim run out of descriptors.
constexpr std::size_t kMostClients = 64;

// A request whose bytes stop coming for this long is given up and its client closed: the serial
// line waits meanwhile, and its own frames are given up after 50 ms.
constexpr std::uint32_t kByteTimeoutMicroseconds = 20000;

unsigned U16(const std::uint8_t* at) { return static_cast<unsigned>(at[0] << 8 | at[1]); }

void SetNonBlocking(int descriptor) { ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK); }

}  // namespace

ModbusServer::~ModbusServer() {
  for (int client : clients_) ::close(client);
  if (listener_ >= 0) ::close(listener_);
  if (mapping_ != nullptr) modbus_mapping_free(mapping_);
  if (context_ != nullptr) modbus_free(context_);
}

bool ModbusServer::Listen(const ModbusAddress& address, std::string& message) {
  const bool six = address.host.find(':') != std::string::npos;
  const std::string where = (six ? "[" + address.host + "]" : address.host) + ":" + address.port;
  // libmodbus reports a name it cannot resolve as a refused connection: it is asked here first.
  addrinfo hints{};
  hints.ai_flags = AI_PASSIVE;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int resolved = ::getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
  if (resolved != 0) {
    message = tools::Fill(tools::Tr("cannot listen for Modbus TCP on %1: %2"), {where, ::gai_strerror(resolved)});
    return false;
  }
  ::freeaddrinfo(found);
  context_ = modbus_new_tcp_pi(address.host.c_str(), address.port.c_str());
  mapping_ = modbus_mapping_new_start_address(0, End(Space::kCoils), 0, End(Space::kDiscreteInputs), 0,
                                              End(Space::kHoldingRegisters), 0, End(Space::kInputRegisters));
  if (context_ == nullptr || mapping_ == nullptr) {
    message = tools::Fill(tools::Tr("cannot serve Modbus TCP: %1"), {modbus_strerror(errno)});
    return false;
  }
  listener_ = modbus_tcp_pi_listen(context_, 16);
  if (listener_ < 0) {
    const int error = errno;
    message = tools::Fill(tools::Tr("cannot listen for Modbus TCP on %1: %2"), {where, modbus_strerror(error)});
    if (error == EADDRINUSE) message += tools::Tr("; another program serves that port: give --modbus another one");
    if (error == EACCES) message += tools::Tr("; ports below 1024 need privileges: give --modbus 1502, for example");
    if (error == EADDRNOTAVAIL) message += tools::Tr("; the host is not an address of this machine");
    return false;
  }
  ::fcntl(listener_, F_SETFD, FD_CLOEXEC);
  SetNonBlocking(listener_);
  modbus_set_byte_timeout(context_, 0, kByteTimeoutMicroseconds);
  // The wait for a request's first byte: the loop asks only when poll saw it come, so this only
  // bounds a client whose readiness was a hang-up.
  modbus_set_indication_timeout(context_, 0, kByteTimeoutMicroseconds);
  return true;
}

std::string ModbusServer::Where() const {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  char host[NI_MAXHOST];
  char port[NI_MAXSERV];
  if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      ::getnameinfo(reinterpret_cast<sockaddr*>(&address), size, host, sizeof host, port, sizeof port,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "?";
  }
  return address.ss_family == AF_INET6 ? "[" + std::string(host) + "]:" + port : std::string(host) + ":" + port;
}

void ModbusServer::Watch(std::vector<pollfd>& entries) const {
  entries.push_back(pollfd{listener_, POLLIN, 0});
  for (int client : clients_) entries.push_back(pollfd{client, POLLIN, 0});
}

void ModbusServer::Serve(std::span<const pollfd> entries) {
  std::vector<int> gone;
  for (std::size_t i = 0; i < clients_.size() && i + 1 < entries.size(); ++i) {
    if ((entries[i + 1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
    if (!Answer(clients_[i])) gone.push_back(clients_[i]);
  }
  for (int client : gone) {
    ::close(client);
    std::erase(clients_, client);
  }
  if (!entries.empty() && (entries[0].revents & POLLIN) != 0) Accept();
}

void ModbusServer::Accept() {
  for (;;) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // none waiting, or no descriptors left: the rest wait in the backlog
    }
    if (clients_.size() >= kMostClients) {
      ::close(client);
      continue;
    }
    // Every answer is one write: no reason to hold it back for more.
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    clients_.push_back(client);
  }
}

bool ModbusServer::Answer(int client) {
  modbus_set_socket(context_, client);
  std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
  const int length = modbus_receive(context_, query);
  if (length < 0) return false;
  if (length == 0) return true;
  return Reply(client, query, length) >= 0;
}

int ModbusServer::Reply(int client, const std::uint8_t* query, int length) {
  const int header = modbus_get_header_length(context_);
  const std::uint8_t* pdu = query + header;
  const auto function = std::ranges::find(kFunctions, pdu[0], &Function::code);
  if (function == std::end(kFunctions)) {
    // libmodbus reads a function it does not know only up to its code; the rest of the frame,
    // by the length in its header, is dropped so that it is not taken for the next request.
    std::size_t rest = 6 + U16(query + 4) > static_cast<unsigned>(length) ? 6 + U16(query + 4) - length : 0;
    std::uint8_t discard[256];
    while (rest > 0) {
      const ssize_t got = ::recv(client, discard, std::min(rest, sizeof discard), MSG_DONTWAIT);
      if (got <= 0) break;
      rest -= static_cast<std::size_t>(got);
    }
    return modbus_reply_exception(context_, query, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
  }
  const unsigned address = U16(pdu + 1);
  const unsigned count = function->single ? 1 : U16(pdu + 3);
  const bool bits = function->space == Space::kCoils;

  // Modbus's order of checks: the count and the form of the request, then the addresses, then
  // the values.
  bool formed = count >= 1 && count <= function->most;
  if (formed && function->write && !function->single) {
    formed = pdu[5] == (bits ? (count + 7) / 8 : 2 * count);
  }
  if (formed && function->write && function->single && bits) {
    formed = U16(pdu + 3) == 0xFF00 || U16(pdu + 3) == 0x0000;
  }
  if (!formed) return modbus_reply_exception(context_, query, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);

  for (unsigned at = address; at < address + count;) {
    const Block* block = FindBlock(function->space, at);
    if (block == nullptr || (function->write && !block->writable)) {
      return modbus_reply_exception(context_, query, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
    }
    at = block->first + block->count;
  }

  if (function->write && !bits) {
    for (unsigned i = 0; i < count; ++i) {
      const unsigned value = U16(function->single ? pdu + 3 : pdu + 6 + 2 * i);
      if (FindBlock(function->space, address + i)->item == Item::kRunState && value > 1) {
        return modbus_reply_exception(context_, query, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
      }
    }
  }

  // libmodbus answers from the mapping and writes into it. It is filled for writes as well:
  // should libmodbus refuse what the table took, the controller gets its own values back.
  for (unsigned at = address; at < address + count; ++at) {
    const Block& block = *FindBlock(function->space, at);
    const std::size_t n = at - block.first;
    switch (block.item) {
      case Item::kInputs:
        (bits ? mapping_->tab_bits : mapping_->tab_input_bits)[at] = controller_.ReadBit(BitArea::kInput, n);
        break;
      case Item::kOutputs: mapping_->tab_bits[at] = controller_.ReadBit(BitArea::kOutput, n); break;
      case Item::kMarkers: mapping_->tab_bits[at] = controller_.ReadBit(BitArea::kMarker, n); break;
      case Item::kTimers: mapping_->tab_input_registers[at] = controller_.TimerValue(n); break;
      case Item::kRunState: mapping_->tab_registers[at] = controller_.Running() ? 1 : 0; break;
      case Item::kErrorFlags: mapping_->tab_registers[at] = controller_.ErrorFlags(); break;
    }
  }
  const int sent = modbus_reply(context_, query, length, mapping_);
  // A write holds even when its answer could not be sent: the client may have gone meanwhile.
  if (function->write) {
    for (unsigned at = address; at < address + count; ++at) {
      const Block& block = *FindBlock(function->space, at);
      const std::size_t n = at - block.first;
      switch (block.item) {
        case Item::kInputs: controller_.WriteBit(BitArea::kInput, n, mapping_->tab_bits[at] != 0); break;
        case Item::kMarkers: controller_.WriteBit(BitArea::kMarker, n, mapping_->tab_bits[at] != 0); break;
        case Item::kRunState: controller_.SetRunning(mapping_->tab_registers[at] == 1); break;
        default: break;  // not writable: refused above
      }
    }
  }
  return sent;
}

}  // namespace quillon::sim
