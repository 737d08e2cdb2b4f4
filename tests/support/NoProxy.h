#pragma once

namespace quorvane_test
{
// Clears the proxy variables, so that libcurl in the tests talks straight to the loopback
// test server and never through a proxy of the machine.
void clearProxyVariables();
} // namespace quorvane_test
