#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

// The detection command queue: the lines of the detection link, from the connections that
// received them (and from the program itself), on their way to the single detection-processing
// thread. Each sender's commands keep their order; the senders take turns, one command each, those
// with a few commands waiting before those with a backlog, so that a client sending faster than
// the commands run never delays the others' commands. A sender may be paused (its answers wait
// unread): its commands stay in their order and the others' go on without them.
//
// Lock order: the queue's lock is the innermost lock of the detection road. It is taken only
// to append, remove or count, never while a command runs, and no other lock is taken while it
// is held; so a caller that holds the competition lock may use the queue, and a thread that
// uses the queue never waits for the competition lock meanwhile.

struct DetectionClient;

/// One queued line of the detection link.
struct DetectionCommand {
  /// The connection that sent it, to answer; none for lines the program queues itself, which
  /// get no answer. Only compared with the connected clients, never followed blindly: the
  /// connection may end while its command waits.
  DetectionClient* m_pClient = nullptr;
  /// The line without its LF (a CR before the LF is kept).
  std::string m_strCommand;
  /// Empty until processed.
  std::string m_strReply;
  /// The line names runners by their bib: no chip translation (the program's own inserted
  /// detections; a loaded chip table would take the bib for an unknown chip).
  bool m_bBibNumbers = false;
  /// Taken while its sender was paused (the processing stops): its answer would wait behind
  /// those its sender leaves unread.
  bool m_bSenderPaused = false;
  /// Called on the detection-processing thread once the line ran, with the command (its reply
  /// is the answer line) and the interpreter's result (105 done); never while a lock is held.
  std::function<void(const DetectionCommand&, int result)> m_onDone;
};

/// Appends the command at the tail.
void QueueDetectionCommand(std::unique_ptr<DetectionCommand> command);
/// Removes and returns the next command (the next sender's turn); null at once when none may
/// run (the queue empty, or only paused senders' commands waiting).
std::unique_ptr<DetectionCommand> PopDetectionCommand();
/// Removes and returns the head, waiting until a command that may run comes or `stop` is
/// requested. Once `stop` is requested the paused senders' commands come too, so that nothing
/// read is left behind; null when the queue is empty then.
std::unique_ptr<DetectionCommand> WaitDetectionCommand(std::stop_token stop);
/// Removes that command wherever it waits and returns it; null when it is not queued.
std::unique_ptr<DetectionCommand> TakeDetectionCommand(const DetectionCommand* command);
/// Number of commands waiting their turn (a command being processed has left the queue); those
/// of paused senders wait for their sender, not for the processing, and are not counted.
int32_t GetQueuedDetectionCommandCount();
/// Pauses or resumes a sender's commands. The pause holds for the sender, not for its commands
/// of the moment: those it queues meanwhile wait too. The sender's owner resumes it before the
/// sender goes (a pause left behind would hold a later sender at the same address).
void PauseDetectionSender(const DetectionClient* client, bool paused);
/// Drops every waiting command (program exit, tests).
void ClearDetectionCommands();
