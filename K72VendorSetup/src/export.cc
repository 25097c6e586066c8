// The library's one export: the installer's vendor-setup entry.
#include "K72VS.h"
#include "vendor_setup.h"

extern "C" void K72Vs_VendorSetup(void *, void *, char *, int32_t) {
  try {
    k72::vendorsetup::RunVendorSetup();
  } catch (...) {
    // Nothing is reported to the installer; the shortcuts made so far stay.
  }
}
