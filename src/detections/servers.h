#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The detection server of the first instance: timing programs and detection systems connect
// and send LF-ended command lines; each line is queued, run by the single detection-processing
// thread (each connection's lines in their order, the connections taking turns), and answered
// with one CRLF-ended line. The result server is in detections/result_server.h.
//
// One network thread accepts connections, reads them in blocks, cuts the lines and sends the
// answers, so that a client that reads slowly or sends garbage delays nobody else. The server
// accepts every host and authenticates nobody: it belongs on the timing network.
//
// Lock order: the competition lock (taken inside the commands) is never held with the client
// lock; the command queue's lock is innermost.

struct DetectionCommand;

/// Longest command line, without its LF; a longer one ends its connection.
constexpr size_t kMaxDetectionLine = 4095;
/// While a client leaves this much of its answers unread, it is paused: its socket is not read
/// (TCP then holds the sender back) and its queued commands wait, not run, until its answers
/// left; the others' go on. A client that reads late or slowly loses nothing: it holds this
/// and one answer at most. A client whose answers the socket took none of for
/// kDetectionUnfinishedLineLimit is closed (its queued commands then run, unanswered).
constexpr size_t kMaxDetectionUnreadAnswers = 1024 * 1024;
/// The answers waiting for all clients together: from this size on, a client with
/// kDetectionUnreadAnswersShare of them unread is paused as above, so that clients that never
/// read hold this, and a share and one answer each, at most; a client that reads its answers
/// goes on.
constexpr size_t kMaxDetectionUnreadAnswersTotal = 16 * 1024 * 1024;
constexpr size_t kDetectionUnreadAnswersShare = 64 * 1024;
/// Answers waiting beyond this size end the connection at once, and so does an answer for a
/// client still paused when the processing stops (its queued commands then run all the same):
/// the pauses above keep far below it otherwise.
constexpr size_t kMaxDetectionReplyBytes = 16 * 1024 * 1024;
/// A client with this many commands queued is not read until they run (TCP holds it back);
/// nothing it sent is lost.
constexpr int32_t kMaxQueuedPerDetectionClient = 1000;
/// At this number of connected clients a new one from an address whose detections never stored
/// anything (a stranger's) takes the place of one of the address that holds the most (one that
/// never sent a line first, then the longest idle), never the last connection of an address nor
/// one that asked the questions a timing program opens its link with (GetMode ...
/// GetDetectorList): with every place so held it is refused. A new one from an address whose
/// detections stored something since the server started always finds a place, the last of an
/// address too, one that did not open the link first. Neither closes a timing program while
/// another can go. A connection that would leave too few descriptors for the program's files is
/// closed at once (one log line a second). No client is closed for being quiet: a timing program
/// sits silent for an hour between waves, and a peer that vanished is found by the keep-alive
/// probes.
constexpr int32_t kMaxDetectionClients = 256;
/// Connections of one peer address at most: at this number a new one from it takes the place
/// of its own longest idle that is no timing program, one that opened the link last; its timing
/// programs count. The lines of connections, of their ends and of refusals are written at most
/// once a minute for each address (each kind on its own), then with a count; a timing program's
/// connection and end are written for the first few of its address within a minute, its
/// connection at its first detection taken when its line was held back.
constexpr int32_t kMaxDetectionClientsPerAddress = 32;
/// A connection becomes a timing program, never closed to make room while another can go, when
/// one of its detections stored or changed something in the competition (a repeat of a passing
/// held already protects nothing). One address holds at most this many: a timing computer runs
/// one or two programs; a further one takes the protection of its address's longest idle.
constexpr int32_t kMaxTimingProgramsPerAddress = 4;
/// Places that timing programs never fill: beyond kMaxDetectionClients less these, a new timing
/// program takes the protection of the longest quiet of the address that holds the most, never
/// the only one of an address; when each is the only one of its address, it stays unprotected.
constexpr int32_t kDetectionPlacesBeyondTimingPrograms = 64;
/// Addresses whose detections stored something, kept for the server's run so that a timing
/// program that comes back finds a place: the first this many.
constexpr size_t kMaxAddressesWithStanding = 4096;
/// The lines that the commands of one address log within a minute, whatever their level, those
/// of a command that changed the competition left out (a timing program's backlog of refused
/// passings fits): the next one is a line saying that the next ones are counted, and the first
/// line written after the minute carries their count.
constexpr int32_t kDetectionLinesPerAddressMinute = 200;
/// The lines of timing programs' connections, and of their ends, of one address within a
/// minute.
constexpr int32_t kTimingProgramLinesPerAddressMinute = 4;
/// A line logged about a connection's command is cut to this many bytes, its size told.
constexpr size_t kMaxLoggedDetectionMessage = 300;
/// The lines of one connection's command held until it is done (those of a command that
/// changed the competition are written whole): the next ones are left out.
constexpr size_t kMaxHeldDetectionLines = 1000;
/// A client whose line stays unfinished this long (a trickle of bytes without LF), or whose
/// answers wait this long without the socket taking any of them, is closed.
constexpr std::chrono::milliseconds kDetectionUnfinishedLineLimit = std::chrono::seconds(60);
/// Changes the limit above (tests); it holds for the clients already connected too. The
/// server times its clients on the installed steady clock (platform::GetMonotonicClock).
void SetDetectionUnfinishedLineLimit(std::chrono::milliseconds limit);
/// Changes kMaxDetectionUnreadAnswersTotal (tests, which show the bound with few clients); it
/// holds from the next answer on.
void SetDetectionUnreadAnswersTotal(size_t bytes);

/// Has the exit stop the link as StopDetectionLink does (without telling the window), should
/// the program end without stopping it; done by the starts of the servers and of the
/// processing thread.
void StopDetectionLinkAtExit();
/// Opens the listening socket on every address of the computer on `port` (0: any free port)
/// and starts serving. A failure is logged with the step that failed, and the program goes on
/// without a detection server; false then (the caller tells the user). True when it runs (or ran
/// already).
bool StartDetectionServer(int port);
/// Disconnects every client and closes the listening socket (program exit, tests).
void StopDetectionServer();
/// Closes both servers: the detection server and the result server.
void StopServers();
/// Program exit: stops reading the detection clients, runs every command read (the processing
/// thread then ends), lets their answers leave, and closes both servers. No detection received
/// is lost between the stops.
void StopDetectionLink();
bool IsDetectionServerRunning();
/// The port the detection server listens on; 0 when it does not run.
uint16_t GetDetectionServerPort();

/// Number of connected clients.
int32_t GetDetectionClientCount();
/// The bytes of answers waiting to leave, all clients together.
size_t GetDetectionUnreadAnswerBytes();
/// Ends every connection (the arrivals repair); how many there were. Commands already queued
/// are still run; their answers are dropped.
int32_t CloseAllDetectionClients();
/// Called on the user-interface thread when a client connects (true) or leaves (false).
void SetDetectionClientsChangedHandler(std::function<void(bool connected)> handler);

/// While suspended, "AddDozClock" is refused (301); everything else goes on.
void SetDetectionServerSuspended(bool suspended);
bool IsDetectionServerSuspended();
/// While the arrivals repair runs, a new connection gets one refusal line and is closed.
void SetArrivalsRepairRunning(bool running);
bool IsArrivalsRepairRunning();

/// Runs the command through the interpreter and puts the answer line in its reply text, then
/// sends it (SendDetectionReply).
/// Returns the interpreter's result (105 done).
int BuildDetectionReply(DetectionCommand& command);
/// Sends the reply text and CRLF to the command's client while it is connected; nothing for an
/// empty reply or a client that left.
void SendDetectionReply(const DetectionCommand& command);
/// Processes one command taken off the queue (the processing thread, or the user-interface
/// thread on request) and releases it.
void ProcessDetectionCommand(std::unique_ptr<DetectionCommand> command);

/// Starts the detection-processing thread unless it runs already.
void StartDetectionProcessingThread();
/// Stops the detection-processing thread once the queued commands have run, and waits for its
/// end.
void StopDetectionProcessingThread();
bool IsDetectionProcessingThreadRunning();
/// Commands processed since the program started.
int64_t GetProcessedDetectionCommandCount();
