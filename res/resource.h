// Resource numbers shared by the resource script and the code.
#pragma once

#define IDI_NORMAL 1
#define IDI_HIGHLIGHTED 2
#define IDR_BEEP 3
#define IDA_ACCELERATORS 10
#define IDD_CONNECT 20
#define IDC_CONNECT_LABEL 21
#define IDC_CONNECT_HOST 22
#define IDC_CONNECT_PORT 23

#define ID_PREVIOUS_BUFFER 11
#define ID_NEXT_BUFFER 12
#define ID_SWITCH_LAST_BUFFER 13
#define ID_GOTO_ACTIVITY 14
#define ID_GOTO_ACTIVITY_BACKWARDS 15
#define ID_TOGGLE_UNIMPORTANT 16
#define ID_TOGGLE_LOG 17
