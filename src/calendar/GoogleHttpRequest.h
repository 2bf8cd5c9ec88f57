#pragma once

#include "platform/HttpExchange.h"

namespace velmo {

// Requests to Google and its answers are plain HTTP exchanges.
using GoogleHttpRequest = HttpRequest;
using GoogleHttpResponse = HttpResponse;

} // namespace velmo
