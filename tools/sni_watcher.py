#!/usr/bin/python3
"""A stand-in StatusNotifier watcher and host for end-to-end tests of the tray.

It owns org.kde.StatusNotifierWatcher on the session bus, records the items that register, and offers
tests a small control interface (bus name com.tessaly.TestTray, object /TestTray):
  Items() -> list of "bus-name/path" strings
  Menu() -> the labels of the first item's menu, in order ("" for a separator)
  Click(label) -> whether an entry with that label was found and clicked
Prints "watcher up" once it serves.
"""
import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
WATCHER = 'org.kde.StatusNotifierWatcher'
CONTROL = 'com.tessaly.TestTray'


def entries(node, out):
    _id, props, children = node
    if props.get('type') == 'separator':
        out.append((int(_id), ''))
    elif 'label' in props:
        out.append((int(_id), str(props['label']).replace('_', '')))
    for child in children:
        entries(child, out)
    return out


class Watcher(dbus.service.Object):
    def __init__(self):
        self.items = []
        self.names = [dbus.service.BusName(WATCHER, bus), dbus.service.BusName(CONTROL, bus)]
        super().__init__(bus, '/StatusNotifierWatcher')

    @dbus.service.method(WATCHER, in_signature='s', sender_keyword='sender')
    def RegisterStatusNotifierItem(self, service, sender=None):
        name, path = (sender, service) if service.startswith('/') else (service, '/StatusNotifierItem')
        self.items.append((name, path))
        self.StatusNotifierItemRegistered(name + path)

    @dbus.service.method(WATCHER, in_signature='s')
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature='s')
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature='')
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='ss', out_signature='v')
    def Get(self, iface, prop):
        return self.GetAll(iface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='s', out_signature='a{sv}')
    def GetAll(self, iface):
        return {'RegisteredStatusNotifierItems': dbus.Array([n + p for n, p in self.items], signature='s'),
                'IsStatusNotifierHostRegistered': True, 'ProtocolVersion': dbus.Int32(0)}


class Control(dbus.service.Object):
    def __init__(self, watcher):
        self.watcher = watcher
        super().__init__(bus, '/TestTray')

    def menu(self):
        name, path = self.watcher.items[0]
        props = dbus.Interface(bus.get_object(name, path), dbus.PROPERTIES_IFACE)
        menu_path = props.Get('org.kde.StatusNotifierItem', 'Menu')
        menu = dbus.Interface(bus.get_object(name, menu_path), 'com.canonical.dbusmenu')
        return menu, entries(menu.GetLayout(0, -1, [])[1], [])

    @dbus.service.method(CONTROL, out_signature='as')
    def Items(self):
        return [n + p for n, p in self.watcher.items]

    @dbus.service.method(CONTROL, out_signature='as')
    def Menu(self):
        return [label for _, label in self.menu()[1]] if self.watcher.items else []

    @dbus.service.method(CONTROL, in_signature='s', out_signature='b')
    def Click(self, label):
        if not self.watcher.items:
            return False
        menu, found = self.menu()
        for i, text in found:
            if text == label:
                menu.Event(i, 'clicked', dbus.String('', variant_level=1), dbus.UInt32(0))
                return True
        return False


watcher = Watcher()
control = Control(watcher)
print('watcher up', flush=True)
GLib.MainLoop().run()
