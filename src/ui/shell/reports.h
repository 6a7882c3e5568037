// What the interface does with the mirror's reports: the view, the status surfaces, the list and the
// alerts each take the changes that concern them, once a batch of events is over where they can.
#pragma once

// Makes the interface the mirror's listener; at start-up, once the main window exists.
void reports_listen();
// Whether events are being processed now (a batch is open).
bool reports_in_batch();
