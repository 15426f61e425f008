// network_state.h - whether the machine has a network connection beyond itself: an interface
// that is up and running, is not the loopback, and carries an IPv4 or IPv6 address.
#pragma once

bool PlatformNetwork_IsConnected();
