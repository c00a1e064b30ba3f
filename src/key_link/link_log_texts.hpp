/*
 * Names the record texts as inline constants, so all files that include the table share one set of
 * strings. Many are joined at compile time from a step's prefix macro and the words after it; the
 * macros are undefined at the end and don't reach the including files. LinkLog takes a constant as
 * the text and the details as a separate JSON object, so the wording stays the same from one
 * record to the next.
 */
#pragma once
// Every log text of the key link, in one table. The texts are what the log
// readers match on, spelling, blanks and stray punctuation included, so they
// are data: the logic names them and never spells them.

namespace vx::bluetooth::log_text {

// The file texts of the records: the link itself, its device commands (the
// pages' command layer) and the delivery to the pages (the program's root).
inline constexpr const char* kLinkFile = "src/bluetooth/bluetooth_background_process";
// LinkLog's info, warning and error fix the link's own file text, so a record under this one or
// the next has to go through record(). The same three values stand in link_log_file.hpp under
// other names and must be changed together.
inline constexpr const char* kDeviceCommandsFile = "src/front_commands";
inline constexpr const char* kListenerFile = "src/lib";

// Ends without a blank, because some texts go on with a colon and others with a blank of their
// own.
#define VX_INIT "BluetoothBackgroundProcess init"
// This prefix and the three below end in a blank, so the words joined to them start without one.
#define VX_CONNECT "BluetoothBackgroundProcess connect_to_specific_ble_device "
#define VX_NOTIFY "BluetoothBackgroundProcess listen_for_notifications "
#define VX_REPLY "BluetoothBackgroundProcess process_ble_response "
#define VX_DISCONNECT "BluetoothBackgroundProcess disconnect_ble_device "

// Settings.
inline constexpr const char* kSettingPrefix = "BluetoothBackgroundProcess setting ";
// Starts with a blank because the variable's name goes between prefix and suffix. The settings
// reader in link_hooks.cpp spells out the same sentence, so the two have to agree.
inline constexpr const char* kSettingSuffix = " is not a number of milliseconds, the default is used";

// Start-up.
inline constexpr const char* kInitStarting = "BluetoothBackgroundProcess: Initialization starting...";
// The colon follows the macro directly and gives "BluetoothBackgroundProcess init: Creating new
// BLE manager...".
inline constexpr const char* kInitCreatingManager = VX_INIT ": Creating new BLE manager...";
inline constexpr const char* kInitManagerFailed = VX_INIT ": BLE manager initialization failed.";
inline constexpr const char* kInitManagerReady = VX_INIT ": BLE manager initialized.";
// No colon after "init" here or in the next text, so the literal brings its own blank.
inline constexpr const char* kInitAdaptersFailed = VX_INIT " Failed to get BLE adapters:";
inline constexpr const char* kInitNoAdapters = VX_INIT " No BLE adapters found.";
inline constexpr const char* kInitAdaptersFound = VX_INIT ": BLE adapters found.";
// Spelled out in full, since here the colon follows the process name and no macro gives that.
inline constexpr const char* kInitAdapterStarting = "BluetoothBackgroundProcess: Initializing BLE adapter...";
inline constexpr const char* kInitAdapterReady = "BluetoothBackgroundProcess: BLE adapter initialized.";
inline constexpr const char* kInitComplete = "BluetoothBackgroundProcess: Initialization complete.";

// The connect task and its scan.
inline constexpr const char* kConnectCalled =
    "BluetoothBackgroundProcess: connect_to_specific_ble_device called.";
inline constexpr const char* kConnectProceeding = VX_CONNECT "Proceeding with BLE device operations.";
inline constexpr const char* kConnectNoManager = VX_CONNECT "BLE Manager not initialized:";
// Has no prefix, like the next one, so a search for the process name doesn't find it.
inline constexpr const char* kFetchAdaptersFailed = "Failed to fetch adapters";
inline constexpr const char* kNoAdaptersFound = "No adapters found";
inline constexpr const char* kNoCentral = VX_CONNECT "Failed to get central:";
inline constexpr const char* kNoEvents = VX_CONNECT "Failed to get events:";
inline constexpr const char* kScanStarted = VX_CONNECT "Scan started successfully.";
inline constexpr const char* kScanStartFailed = VX_CONNECT "Failed to start scan:";
// The 30s is fixed wording: it matches the default of 30000 ms and stays the same when the timeout
// is set to something else.
inline constexpr const char* kScanTimeout =
    "BluetoothBackgroundProcess scan timeout: no device connected after 30s, stopping scan";
inline constexpr const char* kScanTimeoutStopFailed =
    "BluetoothBackgroundProcess scan timeout: stop_scan failed";
inline constexpr const char* kReadBleFailed = VX_CONNECT "Failed to read BLE device:";
inline constexpr const char* kNoBleRow = VX_CONNECT "No BLE device found in database.:";

// Central events.
inline constexpr const char* kEventDiscovered =
    "BluetoothBackgroundProcess: connect_to_specific_ble_device DeviceDiscovered ------------";
// The adjacent pieces are joined with nothing between them; the blank at the end of the first
// keeps the words apart.
inline constexpr const char* kEventManufacturerData =
    ">>>>>>>>>>>>>>>>>>>>>>>>>>>>BluetoothBackgroundProcess listen_for_events "
    "ManufacturerDataAdvertisement:";
inline constexpr const char* kEventServiceData =
    ">>>>>>>>>>>>>>>>>>>>>>>>>>>>BluetoothBackgroundProcess listen_for_events "
    "ServiceDataAdvertisement:";
// The row of arrows is longer than in the two texts above, so one pattern with a fixed count
// doesn't match all three.
inline constexpr const char* kEventServices =
    ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>BluetoothBackgroundProcess listen_for_events "
    "ServicesAdvertisement:";
inline constexpr const char* kEventStateUpdate =
    "BluetoothBackgroundProcess listen_for_events StateUpdate:";

// DeviceUpdated: the attempt.
inline constexpr const char* kUpdated = VX_CONNECT "DeviceUpdated --------------------";
// One text for two situations, so the record alone doesn't tell whether a connection was under way
// or already there.
inline constexpr const char* kUpdatedBusy = VX_CONNECT "Connection already in progress or established.";
// A failed call and properties that are not there yet have separate texts, here and again in the
// texts without RSSI.
inline constexpr const char* kRssiPropertiesFailed =
    VX_CONNECT "DeviceUpdated Failed to get properties for RSSI:";
inline constexpr const char* kRssiNoProperties =
    VX_CONNECT "DeviceUpdated Properties are not yet available for this device for RSSI.";
inline constexpr const char* kRssiProperties = VX_CONNECT "DeviceUpdated watch_rssi RSSI device properties:";
inline constexpr const char* kRssiConnected = VX_CONNECT "DeviceUpdated watch_rssi RSSI device connected:";
inline constexpr const char* kRssiValue = VX_CONNECT "DeviceUpdated watch_rssi RSSI value:";
inline constexpr const char* kContinue = VX_CONNECT "Continue to Connection.";
// Has no prefix, while the two texts about the lock going back to false carry the connect prefix.
inline constexpr const char* kContinueLockTrue = "Continue to Connection lock to true.";
inline constexpr const char* kUpdatedNoPeripheral = VX_CONNECT "DeviceUpdated Failed to get peripheral:";
// Begins like the RSSI text and the one for after the connection. The colon right after
// "properties" is what tells it apart.
inline constexpr const char* kUpdatedPropertiesFailed = VX_CONNECT "DeviceUpdated Failed to get properties:";
inline constexpr const char* kUpdatedNoProperties =
    VX_CONNECT "DeviceUpdated Properties are not yet available for this device.";
inline constexpr const char* kUpdatedProperties = VX_CONNECT "Updated properties";
inline constexpr const char* kUpdatedNotCandidate =
    VX_CONNECT "DeviceUpdated Device does not meet criteria, continuing to monitor...";
// Lacks the word "DeviceUpdated" that most texts around it carry, so a filter on that word misses
// it.
inline constexpr const char* kUpdatedCandidate =
    VX_CONNECT "Device with required service and name found, processing...";
inline constexpr const char* kUpdatedConnectFailed = VX_CONNECT "DeviceUpdated Failed to connect:";
inline constexpr const char* kConnectedToDevice = "Connected to device";
inline constexpr const char* kUpdatedPropertiesAfterFailed =
    VX_CONNECT "DeviceUpdated Failed to get properties after connection:";
inline constexpr const char* kUpdatedStopScanFailed = VX_CONNECT "DeviceUpdated Failed to stop scanning:";
inline constexpr const char* kLockFalseBefore =
    VX_CONNECT "DeviceUpdated Continue to Connection lock to false before.";
inline constexpr const char* kLockFalseAfter =
    VX_CONNECT "DeviceUpdated Continue to Connection lock to false after.";

// DeviceConnected: acceptance.
inline constexpr const char* kConnected = VX_CONNECT "DeviceConnected --------------------";
// Ends in a blank and not in a colon, unlike the other failure texts of this group.
inline constexpr const char* kConnectedNoPeripheral =
    VX_CONNECT "DeviceConnected Failed to get peripheral for ID ";
inline constexpr const char* kConnectedPropertiesFailed =
    VX_CONNECT "DeviceConnected Error retrieving properties for connected device:";
inline constexpr const char* kConnectedNoProperties =
    VX_CONNECT "DeviceConnected No properties found for connected device:";
inline constexpr const char* kConnectedNoService =
    VX_CONNECT "DeviceConnected Device does not have the required service, continuing to scan...";
inline constexpr const char* kConnectedDevice = VX_CONNECT "DeviceConnected connected device";
inline constexpr const char* kDiscoveryFailed = VX_CONNECT "DeviceConnected Service discovery failed";
// The wording for the second look at the properties differs from the first look's above, so a
// record shows which of the two failed.
inline constexpr const char* kConnectedPropertiesAgainFailed =
    VX_CONNECT "DeviceConnected Failed to re-get properties after connection:";
inline constexpr const char* kConnectedNoPropertiesAgain =
    VX_CONNECT "DeviceConnected No properties available after connection";
inline constexpr const char* kNotOurDevice =
    VX_CONNECT "DeviceConnected Not a valid Vormilex device. Disconnecting...";
inline constexpr const char* kNoRegisteredDevice = VX_CONNECT "DeviceConnected No registered device to compare.";
// Names the process and the event but not the connect step, so it doesn't start with the connect
// prefix as the mismatch text does.
inline constexpr const char* kNameMatches = "BluetoothBackgroundProcess DeviceConnected Device name matches";
inline constexpr const char* kNameMismatch =
    VX_CONNECT "DeviceConnected Device name does not match registered device. Disconnecting...";
inline constexpr const char* kNoMobileNumber = VX_CONNECT "DeviceConnected No mobile number found.";
inline constexpr const char* kRegisterFailed = VX_CONNECT "DeviceConnected Error registering device";
inline constexpr const char* kRegistered = VX_CONNECT "DeviceConnected Device registered successfully";
// This and the next two end in a colon and a blank, ready for a detail to be joined on. A text
// built that way is a std::string, which info, warning and error don't take; record() does.
inline constexpr const char* kInternalError = "Internal error: ";
inline constexpr const char* kNetworkError = "Network request failed: ";
inline constexpr const char* kParseError = "Failed to parse JSON: ";
inline constexpr const char* kConnectedSending = VX_CONNECT "DeviceConnected sending BLUETOOTH_CHANNEL message.";
// The two full stops at the end are part of the text, as in the other texts about a message sent.
inline constexpr const char* kConnectedSent =
    VX_CONNECT "DeviceConnected sending BLUETOOTH_CHANNEL Message sent successfully..";
inline constexpr const char* kNotificationText = "Vormilex Biometric Device Connected";

// DeviceDisconnected: release.
inline constexpr const char* kDisconnectedEvent =
    "BluetoothBackgroundProcess: DeviceDisconnected event received for";
inline constexpr const char* kDisconnectedNoKey =
    VX_CONNECT "DeviceDisconnected No currently connected device found in the global state.";
inline constexpr const char* kDisconnectedChecked = "DeviceDisconnected Currently connected device checked. ID";
// Three pieces make one sentence. Without the blank at the end of the second, "the" and
// "currently" would run together.
inline constexpr const char* kDisconnectedOther =
    VX_CONNECT "DeviceDisconnected No action taken as the disconnected device does not match the "
               "currently connected device.";
inline constexpr const char* kDisconnectedMatch =
    "DeviceDisconnected Match found: Our connected device was disconnected.";
inline constexpr const char* kDisconnectedStopScanFailed =
    VX_CONNECT "DeviceDisconnected Failed to stop scanning:";
inline constexpr const char* kKeyCleared = "DeviceDisconnected Connected device cleared from the global state.";
// The blank at the end belongs to the text; a tool that trims line ends would change it.
inline constexpr const char* kDisconnectionPrepared =
    "BluetoothBackgroundProcess DeviceDisconnected Disconnection message prepared ";
inline constexpr const char* kDisconnectedSending =
    VX_CONNECT "DeviceDisconnected sending BLUETOOTH_CHANNEL message.";
inline constexpr const char* kDisconnectedSent =
    VX_CONNECT "DeviceDisconnected sending BLUETOOTH_CHANNEL Message sent successfully..";
inline constexpr const char* kDisconnectionSentToChannel =
    VX_CONNECT "DeviceDisconnected sending BLUETOOTH_CHANNEL Disconnection message sent to the channel.";

// disconnectthedevice.
inline constexpr const char* kDisconnectCalled = VX_DISCONNECT "called";
inline constexpr const char* kDisconnectNoKey = VX_DISCONNECT "No device is currently connected.";
inline constexpr const char* kDisconnectNotConnected = VX_DISCONNECT "Device is not connected.";
inline constexpr const char* kDisconnecting = VX_DISCONNECT "Disconnecting from device:";
// Keeps both the full stop and the colon.
inline constexpr const char* kDisconnectDone = VX_DISCONNECT "Disconnected successfully.:";
inline constexpr const char* kDisconnectFailed = VX_DISCONNECT "Error disconnecting device:";

// Writing frames.
inline constexpr const char* kWriteNoKey = "BluetoothBackgroundProcess write_characteristics No connected device:";
inline constexpr const char* kWriteNoKeyError = "BluetoothBackgroundProcess write_characteristics No connected device";
inline constexpr const char* kCharacteristicNotFound = "Characteristic not found";
inline constexpr const char* kCommandWritten = "BluetoothBackgroundProcess write_characteristics Command written:";

// The notification reader.
inline constexpr const char* kReaderNoKey = VX_NOTIFY "No device connected.";
inline constexpr const char* kReaderPeripheral = VX_NOTIFY "Peripheral";
// Not a record text but a value: it stands under "local_name" when the key's properties give no
// name.
inline constexpr const char* kUnknownName = "(peripheral name unknown)";
// Used twice: as an error when the key is not connected before the subscription, and as
// information when the connection is gone after a value. The level tells them apart.
inline constexpr const char* kReaderDisconnected = VX_NOTIFY "Device is disconnected";
inline constexpr const char* kReaderConnected = VX_NOTIFY "Device is connected.";
// Written for each characteristic looked at, including those passed over; the subscribing text
// follows only for one that fits.
inline constexpr const char* kReaderChecking = VX_NOTIFY "Checking characteristic...";
inline constexpr const char* kReaderSubscribing = VX_NOTIFY "Subscribing to characteristic...";
// Also covers a value from the right characteristic when the key is not the accepted one or the
// connection is an earlier one.
inline constexpr const char* kOtherSource = VX_NOTIFY "Notification from another source dropped";
// This and the next are written before the value is checked, so the bytes of a value dropped later
// are still in the log.
inline constexpr const char* kNotificationReceived = VX_NOTIFY "Notification received";
inline constexpr const char* kReceivedFrom = VX_NOTIFY "Received data from";
inline constexpr const char* kNotUtf8 = VX_NOTIFY "Failed to convert received data to string";
// Stands for fewer than three bytes, counted before the frame is looked at.
inline constexpr const char* kTooShort = VX_NOTIFY "Received string is too short for processing";
inline constexpr const char* kMalformed = VX_NOTIFY "Malformed frame dropped";
// Shows the fields after the split; the reply text below shows the same fields again as the
// handling starts.
inline constexpr const char* kResponseReceived = VX_NOTIFY "BLE response received:";

// The key's replies.
inline constexpr const char* kResponse = VX_REPLY "response:";
// Tells only that there were two fields. The reply then goes on to the branch of its code as
// usual.
inline constexpr const char* kNewResponseType = VX_REPLY "New BLE response type detected with elements:";
// Written for a known code that doesn't answer the open frame; no event follows from that reply.
inline constexpr const char* kUnexpectedReply = VX_REPLY "Unexpected reply dropped";
inline constexpr const char* kAuthReceived = VX_REPLY "Authentication response received:";
// Written before the field with the finger is looked at, so a reply without that field leaves this
// text and no event.
inline constexpr const char* kAuthSuccessful = VX_REPLY "Authentication Successful:";
// Belongs to status "00" alone. A check that failed for lack of a finger is logged without it.
inline constexpr const char* kAuthFailed = VX_REPLY "Authentication Failed.";
// Here the colon comes before the full stop.
inline constexpr const char* kUnexpected14 = VX_REPLY "Unexpected response code in '14' case:.";
inline constexpr const char* kListReceived = VX_REPLY "List of fingerprints response received:";
inline constexpr const char* kEnrollReceived = VX_REPLY "Enroll response received:";
inline constexpr const char* kRemoveReceived = VX_REPLY "remove fingerprints response received:";
// The sole trace of a "19" reply beyond the general ones: no event follows and no claim ends.
inline constexpr const char* kRemoveAllReceived = VX_REPLY "remove all fingerprints response received:";
inline constexpr const char* kBusyReceived = VX_REPLY "device busy response received:";
// This and the next stand around the call of the event sink. The second tells that the call
// returned, not that a page received anything.
inline constexpr const char* kBusySending = VX_REPLY "device busy sending BLUETOOTH_CHANNEL message.";
inline constexpr const char* kBusySent = VX_REPLY "device busy sending BLUETOOTH_CHANNEL Message sent successfully..";
// Also used for a reply without fields.
inline constexpr const char* kUnknownReceived = VX_REPLY "unknown response received:";
// One record per call, whereas the next text comes only from the call that sends the message, at
// most once per connection.
inline constexpr const char* kFirstMessageCalled = "BluetoothBackgroundProcess ble_first_msg_prepare called ";
inline constexpr const char* kFirstMessageFalse = "BluetoothBackgroundProcess ble_first_msg_prepare blemsg is false";

// Enrolment.
inline constexpr const char* kEnrollCommandCalled = "BluetoothBackgroundProcess send_enroll_command called";
// Two blanks follow the process name here, unlike in the neighbouring texts.
inline constexpr const char* kEnrollCommandWriting =
    "BluetoothBackgroundProcess  send_enroll_command initiating write.";
inline constexpr const char* kEnrollCommandWritten =
    "BluetoothBackgroundProcess send_enroll_command Successfully wrote to characteristics.";
// May stand without an "enrollresult" event after it, when the enrolment ended during the write.
inline constexpr const char* kEnrollCommandFailed =
    "BluetoothBackgroundProcess send_enroll_command Failed to write characteristics:";
inline constexpr const char* kSlotCheck = "BluetoothBackgroundProcess handleBleResponse fingerslot check enroll called";
// Its slot number is 1 to 5, or 0 when all five are taken.
inline constexpr const char* kSlotAvailable =
    "BluetoothBackgroundProcess handleBleResponse fingerslot check enroll availableSlotNumber";
// For an empty slot list; 6 then means that no finger name was recognised.
inline constexpr const char* kSlotAvailableElse =
    "BluetoothBackgroundProcess handleBleResponse fingerslot check enroll availableSlotNumber else";

// Deletion.
inline constexpr const char* kCompare = "BluetoothBackgroundProcess delete_finger_auth_compare";
inline constexpr const char* kCompareIdError =
    "BluetoothBackgroundProcess delete_finger_auth_compare parsedfingeridresult Error";
// The three texts on writing the delete frame start with the step's name, without the process name
// that the two above carry.
inline constexpr const char* kDeleteWritten =
    "delete_finger_auth_compare deletefingercommand Successfully wrote to characteristics.";
inline constexpr const char* kDeleteWriteFailed =
    "delete_finger_auth_compare deletefingercommand Failed to write characteristics:";
// Follows the error event. After a failed write without this text, the deletion had already ended
// and the pages were told nothing.
inline constexpr const char* kDeleteErrorSent =
    "delete_finger_auth_compare deletefingercommand CommandError sending BLUETOOTH_CHANNEL Message "
    "sent successfully..";

// The device commands (the pages' command layer).
inline constexpr const char* kCommandPrefix = "front_commands ";
// The prefix above ends in a blank and these texts begin with one, so a word set between them has
// single blanks on both sides.
inline constexpr const char* kCommandConnectedWritten = " DeviceConnected Successfully wrote to characteristics.";
inline constexpr const char* kCommandWrittenOk = " Successfully wrote to characteristics.";
inline constexpr const char* kCommandWriteFailed = " Failed to write characteristics:";
inline constexpr const char* kCommandErrorSent =
    " CommandError sending BLUETOOTH_CHANNEL Message sent successfully..";
// A complete text with the prefix spelled out, so a change to the prefix has to be made here too.
inline constexpr const char* kResetDelete = "front_commands resetdeleteprocess called";

// The delivery to the pages.
inline constexpr const char* kDelivered = "main  listen_bluetooth_messages ";

#undef VX_INIT
#undef VX_CONNECT
#undef VX_NOTIFY
#undef VX_REPLY
#undef VX_DISCONNECT

}  // namespace vx::bluetooth::log_text
