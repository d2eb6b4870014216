#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// The keys of the SFTP servers the timekeeper trusts, in "known_hosts" of the data folder (the
// known-hosts format of OpenSSH, which the transfers hand to libcurl). A server's key is taken
// once, when its entry is accepted in the server dialog, and confirmed by the timekeeper; the
// transfers never ask and fail on a key that is not there.

/// Data folder + "/known_hosts"; empty when the data folder is unavailable.
std::string GetKnownHostsFile();

/// What a probe found of a server's key.
enum class HostKeyStatus {
  kKnown,      ///< the file holds the server's key
  kUnknown,    ///< the file holds no key for the server
  kChanged,    ///< the file holds another key for the server
  kUnreadable  ///< no key was read: no answer, no SSH server, refused
};

struct HostKeyProbe {
  HostKeyStatus status = HostKeyStatus::kUnreadable;
  /// The key the server showed: its type name and its bytes in base64, as a line holds them.
  std::string keyType;
  std::string keyBase64;
  /// "SHA256:" and the key's SHA-256 digest in base64 without padding, as ssh-keygen shows it.
  std::string fingerprint;
  /// The key the file holds for the server (kChanged), the same way.
  std::string knownFingerprint;
  /// Why no key was read (kUnreadable).
  std::string error;
};

/// How long a probe waits for a server.
constexpr std::chrono::milliseconds kHostKeyProbeTimeout{5000};

/// Connects to an SFTP server, takes its key and compares it with the file's, without logging
/// in; at most `timeout`.
HostKeyProbe ProbeSftpHostKey(const std::string& site, int32_t port,
                              const std::string& knownHostsPath,
                              std::chrono::milliseconds timeout = kHostKeyProbeTimeout);

/// Adds the probed key of the server to the file, which is readable by its owner only; false
/// with the reason in `error` when the file cannot be written (the old one then stays).
[[nodiscard]] bool AddKnownHostKey(const std::string& knownHostsPath, const std::string& site,
                                   int32_t port, const HostKeyProbe& probe, std::string& error);

/// "SHA256:" and the digest in base64 without padding of a key's bytes.
std::string SshKeyFingerprint(std::string_view keyBytes);
