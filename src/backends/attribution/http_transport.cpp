#include "backends/attribution/http_transport.hpp"

#include "backends/attribution/event_body.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "engine/reflect.hpp"

namespace runner {

namespace {

std::size_t discard(char* /*data*/, std::size_t size, std::size_t count, void* /*user*/) { return size * count; }

// Once per process, before any handle (libcurl's global set-up is not thread-safe).
void initialiseOnce() {
  static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)done;
}

// An address as a message quotes it: its control characters (which never reach a request)
// written as \xNN, so that the line stays one line.
std::string quoted(std::string_view url) {
  std::string out = "\"";
  for (const char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

bool hasControl(std::string_view url) {
  return std::any_of(url.begin(), url.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

/// An address as libcurl parsed it: the handle the requests are given, and its scheme and host.
struct HttpTransport::Url {
  CURLU* handle = nullptr;
  std::string scheme, host;
  ~Url() { curl_url_cleanup(handle); }

  /// The parse of `url`, or why there is none; `what` names it in the message.
  /// `anyScheme` also takes schemes that are no protocol of libcurl's own (a SOCKS proxy's).
  static Result<std::unique_ptr<Url>> parse(std::string_view url, const char* what, bool anyScheme = false) {
    const std::string named = std::string(what) + " " + quoted(url);
    if (hasControl(url)) return fail(named + ": holds a control character");
    auto parsed = std::make_unique<Url>();
    parsed->handle = curl_url();
    if (parsed->handle == nullptr) return fail(named + ": cannot be read (out of memory)");
    const std::string text(url);
    if (const CURLUcode rc = curl_url_set(parsed->handle, CURLUPART_URL, text.c_str(), anyScheme ? CURLU_NON_SUPPORT_SCHEME : 0U);
        rc != CURLUE_OK)
      return fail(named + ": " + lower(curl_url_strerror(rc)));
    char* part = nullptr;
    if (curl_url_get(parsed->handle, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) parsed->scheme = part;
    curl_free(part);
    part = nullptr;
    if (curl_url_get(parsed->handle, CURLUPART_HOST, &part, 0) == CURLUE_OK) parsed->host = lower(part);
    curl_free(part);
    if (parsed->host.empty()) return fail(named + ": no host");
    return parsed;
  }
};

Result<std::unique_ptr<HttpTransport::Url>> HttpTransport::parseEndpoint(std::string_view url) {
  const std::string named = "attribution endpoint " + quoted(url);
  if (!url.starts_with("https://") && !url.starts_with("http://"))
    return fail(named + ": expected an https:// address");
  auto parsed = Url::parse(url, "attribution endpoint");
  if (!parsed) return parsed.failure();
  const Url& u = **parsed;
  if (u.scheme == "https") return parsed;
  // Plain http is seen by every machine on the way: this machine's own addresses only, as the
  // parser that the requests use reads the host.
  if (u.scheme == "http" && (u.host == "127.0.0.1" || u.host == "localhost" || u.host == "[::1]")) return parsed;
  return fail(named + ": plain http is only for this machine (127.0.0.1), not " + u.host + "; use https");
}

Result<void> HttpTransport::checkEndpoint(std::string_view url) {
  auto parsed = parseEndpoint(url);
  if (!parsed) return parsed.failure();
  return ok();
}

Result<void> HttpTransport::checkProxy(std::string_view url) {
  auto parsed = Url::parse(url, "attribution proxy", true);
  if (!parsed) return parsed.failure();
  const std::string& s = (*parsed)->scheme;
  if (s != "http" && s != "https" && s != "socks5" && s != "socks5h")
    return fail("attribution proxy " + quoted(url) + ": expected http://, https://, socks5:// or socks5h://");
  return ok();
}

HttpTransport::HttpTransport(std::string_view url, std::string outboxId, std::string_view proxy)
    : outboxId_(std::move(outboxId)) {
  initialiseOnce();
  curl_ = curl_easy_init();
  if (auto parsed = parseEndpoint(url)) url_ = std::move(*parsed);
  else problem_ = parsed.message();
  if (!proxy.empty() && url_ != nullptr) {
    if (auto usable = checkProxy(proxy); !usable) problem_ = usable.message();
    else if (auto parsed = Url::parse(proxy, "attribution proxy", true)) proxy_ = std::move(*parsed);
    if (proxy_ == nullptr) url_.reset();  // a proxy asked for and refused: nothing goes out around it
  }
}

HttpTransport::~HttpTransport() {
  if (curl_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

std::string HttpTransport::body(const AttributionEvent& e, const std::string& outboxId) {
  return eventBody(e, outboxId);
}

bool HttpTransport::deliver(const AttributionEvent& event) {
  auto* curl = static_cast<CURL*>(curl_);
  if (url_ == nullptr) return false;  // refused when made; problem_ says why
  if (curl == nullptr) {
    problem_ = "cannot start the HTTP client";
    return false;
  }
  using namespace std::chrono;
  const auto left = duration_cast<milliseconds>(deadline_ - steady_clock::now()).count();
  if (left <= 0) {
    problem_ = "no time left";
    return false;
  }
  const std::string payload = body(event, outboxId_);
  const std::string key = "Idempotency-Key: " + outboxId_ + "-" + std::to_string(event.sequence);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, key.c_str());
  curl_easy_reset(curl);
  // The very parse that the checks looked at, not the text read again.
  curl_easy_setopt(curl, CURLOPT_CURLU, url_->handle);
  // The environment's proxy variables are never followed: plain http would show the events to
  // the proxy, and a proxy for https is used only when named for it.
  const bool viaProxy = proxy_ != nullptr && url_->scheme == "https";
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  if (viaProxy) {
    char* proxy = nullptr;
    if (curl_url_get(proxy_->handle, CURLUPART_URL, &proxy, 0) == CURLUE_OK) curl_easy_setopt(curl, CURLOPT_PROXY, proxy);
    curl_free(proxy);  // libcurl keeps its own copy of the string
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
  // Certificates and host names are checked (libcurl's defaults, set here so that they stay so);
  // only http and https, and no redirect that could lead elsewhere.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min<long long>(left, 3000)));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min<long long>(left, 10000)));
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
