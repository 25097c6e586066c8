/*
 * Tests printer enumeration against the SdkMachine fixture's spooler. A start call takes a
 * snapshot of the printers whose driver name equals the K-72 driver name exactly, an enum call
 * steps through that snapshot, and an end call releases it. Walk collects the names from a restart
 * to the end, so the tests compare whole sequences. The tests check that other drivers or a name
 * differing only in case give no enumeration, that order follows the spooler, that the end stays
 * put until a restart, and that null handles are accepted.
 */
#include <string>
#include <vector>

#include "sdk_test_machine.h"

namespace k72::sdk::testing {
namespace {

using Enumeration = SdkMachine;

// Passing 1 restarts the snapshot at its first printer and 0 advances; the first null result ends
// the walk, so an empty snapshot would give an empty vector.
std::vector<std::string> Walk(PrinterEnumHandle enumeration) {
  std::vector<std::string> names;
  for (const char *name = K72Sdk_PmEnumPrinter(enumeration, 1); name != nullptr;
       name = K72Sdk_PmEnumPrinter(enumeration, 0))
    names.push_back(name);
  return names;
}

TEST_F(Enumeration, DriverNameIsTheConstantText) {
  EXPECT_STREQ(K72Sdk_PmGetDriverName(), "VOLKENROD K-72 THERMAL PRINTER");
}

TEST_F(Enumeration, NoK72PrinterGivesNoEnumeration) {
  EXPECT_EQ(K72Sdk_PmStartEnumPrinter(), nullptr);  // no printer at all
  AddPrinter("Office", "Generic Text Only");
  EXPECT_EQ(K72Sdk_PmStartEnumPrinter(), nullptr);
  // Driver names are one per machine without regard to case; put the variant in its place.
  ASSERT_TRUE(spooler_->DeleteDriver(K72Sdk_PmGetDriverName()));
  // The upper-case driver was deleted just above, so this printer gets a driver whose name differs
  // only in letter case; it is neither enumerated nor accepted for a document.
  AddPrinter("Almost", "volkenrod k-72 thermal printer");  // differs only in letter case
  EXPECT_EQ(K72Sdk_PmStartEnumPrinter(), nullptr);
  EXPECT_FALSE(K72Sdk_DmStartDocument("Almost", nullptr));
}

TEST_F(Enumeration, WalksOnlyK72PrintersInSpoolerOrderAndRestarts) {
  AddPrinter("Till 1");
  AddPrinter("Office", "Generic Text Only");
  AddPrinter("Almost", "VOLKENROD K-72");
  AddPrinter("Till 2");
  PrinterEnumHandle enumeration = K72Sdk_PmStartEnumPrinter();
  ASSERT_NE(enumeration, nullptr);
  EXPECT_EQ(Walk(enumeration), (std::vector<std::string>{"Till 1", "Till 2"}));
  EXPECT_EQ(K72Sdk_PmEnumPrinter(enumeration, 0), nullptr);  // stays at the end
  EXPECT_EQ(K72Sdk_PmEnumPrinter(enumeration, 0), nullptr);
  EXPECT_STREQ(K72Sdk_PmEnumPrinter(enumeration, 1), "Till 1");
  K72Sdk_PmEndEnumPrinter(enumeration);
}

TEST_F(Enumeration, FirstCallWithoutRestartMovesPastTheFirstPrinter) {
  AddPrinter("Till 1");
  AddPrinter("Till 2");
  PrinterEnumHandle enumeration = K72Sdk_PmStartEnumPrinter();
  ASSERT_NE(enumeration, nullptr);
  // On a fresh handle, an advance without a restart skips the first printer and returns the
  // second.
  EXPECT_STREQ(K72Sdk_PmEnumPrinter(enumeration, 0), "Till 2");
  K72Sdk_PmEndEnumPrinter(enumeration);
}

TEST_F(Enumeration, SnapshotIgnoresLaterChangesAndNullIsAccepted) {
  AddPrinter("Till 1");
  PrinterEnumHandle enumeration = K72Sdk_PmStartEnumPrinter();
  ASSERT_NE(enumeration, nullptr);
  // Added after the snapshot was taken, so Walk still returns only "Till 1".
  AddPrinter("Till 2");
  EXPECT_EQ(Walk(enumeration), std::vector<std::string>{"Till 1"});
  K72Sdk_PmEndEnumPrinter(enumeration);
  EXPECT_EQ(K72Sdk_PmEnumPrinter(nullptr, 1), nullptr);
  K72Sdk_PmEndEnumPrinter(nullptr);
}

}  // namespace
}  // namespace k72::sdk::testing
