/*
 * Error for a network reply whose success flag is false.
 */
#include "server/web_api.hpp"

namespace tess::server {

CoreError reported_failure(const std::string& url) { return invalid_data(url + " reported a failure"); }

}  // namespace tess::server
