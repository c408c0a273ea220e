// Small helpers for the desktop tests:
//   e2e_tool listen PORT SECONDS   accept and close connections on 127.0.0.1:PORT (0: any free
//                                  port), print the port once listening, then one line
//                                  "<wall-clock ms> accepted" per connection; stop after SECONDS
//   e2e_tool wav PATH MS           write a 16-bit mono 22050 Hz WAV with an 880 Hz tone
//   e2e_tool peak PATH             print the largest absolute 16-bit sample of a WAV file

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Listen(int port, int seconds) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    std::perror("listen");
    return 1;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::cout << ntohs(addr.sin_port) << std::endl;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      const int c = ::accept(fd, nullptr, nullptr);
      if (c >= 0) {
        ::close(c);
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::cout << std::chrono::duration_cast<std::chrono::milliseconds>(now).count()
                  << " accepted" << std::endl;
      }
    }
  }
  ::close(fd);
  return 0;
}

void Put(std::ofstream& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

int Wav(const char* path, int ms) {
  const std::uint32_t rate = 22050, samples = rate * static_cast<std::uint32_t>(ms) / 1000;
  std::ofstream out(path, std::ios::binary);
  out << "RIFF";
  Put(out, 36 + samples * 2, 4);
  out << "WAVEfmt ";
  Put(out, 16, 4);
  Put(out, 1, 2);
  Put(out, 1, 2);
  Put(out, rate, 4);
  Put(out, rate * 2, 4);
  Put(out, 2, 2);
  Put(out, 16, 2);
  out << "data";
  Put(out, samples * 2, 4);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double v = 12000 * std::sin(2 * M_PI * 880 * i / rate);
    Put(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)), 2);
  }
  return out ? 0 : 1;
}

int Peak(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  const char* data = nullptr;
  for (std::size_t i = 12; i + 8 <= bytes.size(); ++i)
    if (std::memcmp(&bytes[i], "data", 4) == 0) {
      data = &bytes[i + 8];
      break;
    }
  int peak = 0;
  if (data != nullptr)
    for (const char* p = data; p + 2 <= bytes.data() + bytes.size(); p += 2) {
      std::int16_t s;
      std::memcpy(&s, p, 2);
      peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
  std::cout << peak << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "listen" && argc == 4) return Listen(std::atoi(argv[2]), std::atoi(argv[3]));
  if (cmd == "wav" && argc == 4) return Wav(argv[2], std::atoi(argv[3]));
  if (cmd == "peak" && argc == 3) return Peak(argv[2]);
  std::cerr << "usage: e2e_tool listen PORT SECONDS | wav PATH MS | peak PATH\n";
  return 2;
}
