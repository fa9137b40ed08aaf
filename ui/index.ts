// Entry: the start address is settled before the router starts.
import "./src/boot/startPath";
import "expo-router/entry";
