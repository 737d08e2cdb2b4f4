/*
 * Unsets each proxy variable in lower and upper case, because environment names are case-sensitive
 * and either spelling could remain set.
 */
#include "tests/support/NoProxy.h"

#include <cstdlib>
#include <initializer_list>

namespace quorvane_test
{
void clearProxyVariables()
{
    for (const char* name : { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                              "ALL_PROXY", "ftp_proxy", "FTP_PROXY", "no_proxy", "NO_PROXY" })
        unsetenv(name);
}
} // namespace quorvane_test
