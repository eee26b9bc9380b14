#!/bin/sh
# mkhome.sh TOOLS DIR: lays out an installation for the driver in DIR: the
# shipped configuration files in DIR/etc and the stand-in tool copied as the
# four phase tools in DIR/bin.
set -e
tools=$1
home=$2
root=$(cd "$(dirname "$0")/../../../.." && pwd)
mkdir -p "$home/bin" "$home/etc"
cp "$root/vexdrv/etc/vexdrv.env" "$root/vexdrv/etc/vexdrv.hlp" "$home/etc/"
for tool in vexmac vexppr vexasm vexlnk; do
  cp "$tools/vexstub" "$home/bin/$tool"
done
