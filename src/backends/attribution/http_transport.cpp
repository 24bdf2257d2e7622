#include "backends/attribution/http_transport.hpp"

#include <curl/curl.h>

#include <charconv>

#include "engine/reflect.hpp"

namespace runner {

namespace {

// The host part of an http(s) URL, lower-case brackets kept for IPv6.
std::string hostOf(const std::string& url, std::size_t schemeEnd) {
  std::string rest = url.substr(schemeEnd);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  if (rest.starts_with("[")) return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find(':'));
}

std::size_t discard(char* /*data*/, std::size_t size, std::size_t count, void* /*user*/) { return size * count; }

// Once per process, before any handle (libcurl's global set-up is not thread-safe).
void initialiseOnce() {
  static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)done;
}

}  // namespace

Result<void> HttpTransport::checkEndpoint(const std::string& url) {
  if (url.starts_with("https://") && !hostOf(url, 8).empty()) return ok();
  if (url.starts_with("http://")) {
    const std::string host = hostOf(url, 7);
    if (host == "127.0.0.1" || host == "localhost" || host == "[::1]") return ok();
    return fail("attribution endpoint \"" + url + "\": plain http is only for this machine (127.0.0.1); use https");
  }
  return fail("attribution endpoint \"" + url + "\": expected an https:// address");
}

HttpTransport::HttpTransport(std::string url, std::string outboxId)
    : url_(std::move(url)), outboxId_(std::move(outboxId)) {
  initialiseOnce();
  curl_ = curl_easy_init();
}

HttpTransport::~HttpTransport() {
  if (curl_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

std::string HttpTransport::body(const AttributionEvent& e, const std::string& outboxId) {
  std::string s = "{\"id\":";
  appendJsonString(s, outboxId + "-" + std::to_string(e.sequence));
  s += ",\"sequence\":" + std::to_string(e.sequence) + ",\"kind\":";
  appendJsonString(s, eventKindName(e.kind));
  s += ",\"store\":";
  appendJsonString(s, e.store);
  char time[32];
  const auto r = std::to_chars(time, time + sizeof time, e.gameTime);
  s += ",\"gameTime\":" + std::string(time, r.ptr) + ",\"keyDigest\":";
  appendJsonString(s, e.keyDigest);
  s += '}';
  return s;
}

bool HttpTransport::deliver(const AttributionEvent& event) {
  auto* curl = static_cast<CURL*>(curl_);
  if (curl == nullptr) {
    problem_ = "cannot start the HTTP client";
    return false;
  }
  if (auto usable = checkEndpoint(url_); !usable) {
    problem_ = usable.message();
    return false;
  }
  const std::string payload = body(event, outboxId_);
  const std::string key = "Idempotency-Key: " + outboxId_ + "-" + std::to_string(event.sequence);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, key.c_str());
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
  // Certificates and host names are checked (libcurl's defaults, set here so that they stay so);
  // only http and https, and no redirect that could lead elsewhere.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  if (result != CURLE_OK) {
    problem_ = curl_easy_strerror(result);
    return false;
  }
  if (status < 200 || status > 299) {
    problem_ = "the endpoint answered " + std::to_string(status);
    return false;
  }
  problem_.clear();
  return true;
}

}  // namespace runner
