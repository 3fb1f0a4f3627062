// The demo pharmacy and medical-device shop written by `till-db demo` and used by tests.
#pragma once

namespace till {

// Fills the open, empty database with the demo shop in one transaction.
void buildDemoShop();

} // namespace till
