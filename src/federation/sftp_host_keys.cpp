/*
 * Fetches an SFTP server's host key without logging in, compares it with a known-hosts file and
 * appends an accepted key to that file. ProbeSftpHostKey drives libcurl as far as the key check,
 * where TakeHostKey copies the key into a ProbeState and refuses the connection, so the transfer
 * itself ends in an error even when the probe worked. The state then becomes a HostKeyProbe, whose
 * type name and base64 text AddKnownHostKey writes unchanged. A probe has to come before an add,
 * for the same site, port and path.
 */
#include "federation/sftp_host_keys.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "federation/ftp_servers.h"
#include "platform/files.h"
#include "services/paths.h"

namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string Base64(std::string_view bytes) {
  // One byte more than the text, because EVP_EncodeBlock also writes a terminating NUL. A 32-byte
  // digest gets 4 * 11 + 1 = 45 bytes, and the resize below leaves the 44 characters.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

std::optional<std::string> FromBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::string bytes(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // The decoder counts the padding as zero bytes.
  size_t size = static_cast<size_t>(n);
  // Each '=' at the end stands for one byte that was never in the key: 44 characters ending in a
  // single '=' decode to 33 bytes, of which 32 are kept.
  for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i) --size;
  bytes.resize(size);
  return bytes;
}

// The type name an SSH key's bytes begin with ("ssh-ed25519", "ssh-rsa", ...): a 32-bit
// big-endian length, then the name.
std::string KeyTypeName(std::string_view key) {
  if (key.size() < 4) return {};
  const auto* p = reinterpret_cast<const unsigned char*>(key.data());
  const uint32_t length = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  // The subtraction cannot wrap, since shorter keys returned above. A length of 11 followed by at
  // least 11 bytes passes and gives "ssh-ed25519"; a length running past the key gives an empty
  // name.
  if (length == 0 || length > 64 || length > key.size() - 4) return {};
  return std::string(key.substr(4, length));
}

// The bytes of a key as libcurl hands it: raw with its length, or base64 text without one.
std::optional<std::string> KeyBytes(const curl_khkey* key) {
  if (key == nullptr || key->key == nullptr) return std::nullopt;
  if (key->len > 0) return std::string(key->key, key->len);
  return FromBase64(key->key);
}

// Filled by TakeHostKey while curl_easy_perform runs and read by ProbeSftpHostKey afterwards.
// `known` is set only on a mismatch, and stays empty if the stored key cannot be decoded.
struct ProbeState {
  bool called = false;
  curl_khmatch match = CURLKHMATCH_MISSING;
  std::string found;
  std::optional<std::string> known;
};

// Keeps what the server showed and ends the connection there: the probe never logs in.
int TakeHostKey(CURL* /*easy*/, const curl_khkey* knownkey, const curl_khkey* foundkey,
                curl_khmatch match, void* clientp) noexcept {
  // No exception may pass through libcurl's C code. If a copy fails, `found` stays empty and the
  // probe reports that no key was read.
  try {
    auto* state = static_cast<ProbeState*>(clientp);
    state->called = true;
    state->match = match;
    if (const auto found = KeyBytes(foundkey)) state->found = *found;
    if (match == CURLKHMATCH_MISMATCH) state->known = KeyBytes(knownkey);
  } catch (...) {
  }
  return CURLKHSTAT_REJECT;
}

// How a line of the file names the server: the site alone on the usual port, else in brackets
// with the port.
std::string KnownHostName(const std::string& site, int32_t port) {
  if (port == 22) return site;
  return "[" + site + "]:" + std::to_string(port);
}

}  // namespace

std::string GetKnownHostsFile() {
  const std::string folder = GetDataFolder();
  return folder.empty() ? std::string() : folder + "/known_hosts";
}

std::string SshKeyFingerprint(std::string_view keyBytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  // A digest failure gives an empty string, without the prefix. Otherwise the 44 base64 characters
  // of the digest lose their one '=' and 43 follow "SHA256:".
  if (EVP_Digest(keyBytes.data(), keyBytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1)
    return {};
  std::string text = Base64(std::string_view(reinterpret_cast<const char*>(digest.data()), size));
  while (!text.empty() && text.back() == '=') text.pop_back();
  return "SHA256:" + text;
}

HostKeyProbe ProbeSftpHostKey(const std::string& site, int32_t port,
                              const std::string& knownHostsPath, std::chrono::milliseconds timeout) {
  HostKeyProbe probe;
  // Declared before the easy handle and so destroyed after it: CURLOPT_CURLU only borrows this
  // handle, which must outlive the transfer.
  std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!url || !curl) {
    probe.error = "curl";
    return probe;
  }
  // The site goes in as a host name alone: nothing in it can become a user, a path or a port.
  // An IPv6 address stands in brackets there.
  const bool ipv6 = site.find(':') != std::string::npos && site.front() != '[';
  // "::1" becomes "[::1]"; an address already in brackets is left as it is.
  const std::string host = ipv6 ? "[" + site + "]" : site;
  if (curl_url_set(url.get(), CURLUPART_SCHEME, "sftp", 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PORT, std::to_string(port).c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PATH, "/", 0) != CURLUE_OK) {
    probe.error = "invalid site";
    return probe;
  }
  ProbeState state;
  std::array<char, CURL_ERROR_SIZE> message{};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_CURLU, url.get());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "sftp");
  // Keeps libcurl from using signals for its timeouts, which matters in a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(c, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PASSWORD));
  curl_easy_setopt(c, CURLOPT_SSH_KNOWNHOSTS, knownHostsPath.c_str());
  curl_easy_setopt(c, CURLOPT_SSH_KEYFUNCTION, &TakeHostKey);
  curl_easy_setopt(c, CURLOPT_SSH_KEYDATA, &state);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message.data());
  const CURLcode result = curl_easy_perform(c);
  // `result` serves only for the error text: the refusal in TakeHostKey makes it an error on a
  // good probe too. Whether a key arrived decides, and without one the status keeps its initial
  // kUnreadable.
  if (!state.called || state.found.empty()) {
    probe.error = message[0] != '\0' ? message.data() : curl_easy_strerror(result);
    return probe;
  }
  probe.keyType = KeyTypeName(state.found);
  probe.keyBase64 = Base64(state.found);
  probe.fingerprint = SshKeyFingerprint(state.found);
  switch (state.match) {
    case CURLKHMATCH_OK:
      probe.status = HostKeyStatus::kKnown;
      break;
    case CURLKHMATCH_MISMATCH:
      probe.status = HostKeyStatus::kChanged;
      if (state.known) probe.knownFingerprint = SshKeyFingerprint(*state.known);
      break;
    // CURLKHMATCH_MISSING lands here, as does every value other than a match or a mismatch, so a
    // doubtful answer never counts as a known key.
    default:
      probe.status = HostKeyStatus::kUnknown;
      break;
  }
  return probe;
}

bool AddKnownHostKey(const std::string& knownHostsPath, const std::string& site, int32_t port,
                     const HostKeyProbe& probe, std::string& error) {
  if (probe.keyType.empty() || probe.keyBase64.empty()) {
    error = "no key";
    return false;
  }
  std::string bytes = platform::ReadWholeFile(knownHostsPath).value_or(std::string());
  // A last line without its newline would otherwise run into the new entry and spoil both.
  if (!bytes.empty() && bytes.back() != '\n') bytes += '\n';
  bytes += KnownHostName(site, port) + ' ' + probe.keyType + ' ' + probe.keyBase64 + '\n';
  std::error_code failure;
  if (!ReplacePrivateFile(knownHostsPath, bytes, failure)) {
    // A failure that carries no error code still gives the caller a text to show.
    error = failure ? failure.message() : std::string("Cannot create file");
    return false;
  }
  return true;
}
