// Who runs the checker and when, as the log's header line and the last-run
// record name it.
#pragma once

#include <string>

namespace oldscan {

// The account of the process token, "DOMAIN\name"; the SID's text when the
// name cannot be looked up; "unknown" when neither can be had.
std::wstring QueryProcessAccount();

// The Terminal Services session the process runs in (0 for a service);
// 0xFFFFFFFF when it cannot be told.
unsigned long QueryProcessSession();

// The current time in UTC, ISO 8601 to the second: "2026-12-21T13:05:09Z".
std::wstring UtcTimeText();

}  // namespace oldscan
