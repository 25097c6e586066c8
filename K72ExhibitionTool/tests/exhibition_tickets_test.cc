// The three tickets written at build time: each a different kind of ticket, each ending with a
// full cut, so a visitor takes away a separate piece of paper every time.
#include <gtest/gtest.h>

#include <K72TB.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "exhibition_printing.h"

namespace k72::exhibition {
namespace {

std::string Encoded(uint32_t n, const uint8_t *bytes) {
  return std::string(reinterpret_cast<const char *>(bytes), n);
}

TEST(ExhibitionTicketsTest, ThreeDifferentTicketsEachEndingWithACut) {
  uint8_t cut[16];
  const std::string cut_command = Encoded(K72Tb_LcSetCutterCommand(cut, sizeof cut, 1, 0, 0), cut);
  ASSERT_FALSE(cut_command.empty());
  struct Case {
    int ticket;
    std::string mark;  // what makes the ticket what it is
  };
  const Case kCases[] = {
      {1, "TOTAL"},
      {2, std::string("\x1d\x6b", 2)},       // a bar code
      {3, std::string("\x1b\xcd\x38\x08")},  // graphics lines
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.ticket);
    std::ifstream in(std::filesystem::path(K72_EXHIBITION_TICKET_DIR) / TicketFileName(c.ticket),
                     std::ios::binary);
    ASSERT_TRUE(in);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(bytes.size(), cut_command.size());
    EXPECT_EQ(bytes.substr(bytes.size() - cut_command.size()), cut_command);
    EXPECT_NE(bytes.find(c.mark), std::string::npos);
  }
}

}  // namespace
}  // namespace k72::exhibition
