// qx-bench --pcsc: one APDU exchange, per APDU on the simulator daemon,
// through our library and through pcscd with our driver, side by side.
#pragma once

int runPcscComparison(int argc, char** argv);
