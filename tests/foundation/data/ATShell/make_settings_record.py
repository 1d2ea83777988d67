#!/usr/bin/env python3
"""Writes settings.rec: one file-type association settings record (1539 bytes).

Fields in order: KeyName, Extension, IconPath, TypeName (each a length byte and
255 bytes), ShowInNew (1 byte), PathToApp, ShellCommands (length byte + 255),
ParamPos (1 byte), QuickView (1 byte). Unused string bytes are 0.
"""
import pathlib


def short_string(text: bytes) -> bytes:
    assert len(text) <= 255
    return bytes([len(text)]) + text + bytes(255 - len(text))


record = (short_string(b"Tavora.Document")
          + short_string(b".okw")
          + short_string(b"/opt/tavora/tavora.png")
          + short_string(b"Tavora document \xe4")  # code-page byte kept as is
          + bytes([1])                              # ShowInNew
          + short_string(b"/opt/tavora/tavora")
          + short_string(b"print|/p,edit|-e,")
          + bytes([1])                              # ParamPos: after
          + bytes([0]))                             # QuickView
assert len(record) == 1539
pathlib.Path(__file__).with_name("settings.rec").write_bytes(record)
