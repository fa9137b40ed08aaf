import Feather from "@expo/vector-icons/Feather";
import { observer } from "mobx-react-lite";
import { useEffect, useState } from "react";
import { StyleSheet, View } from "react-native";

import { ThemedText } from "@/components/ThemedText";
import { useRootStore } from "@/stores/RootStoreContext";
import { IconSize, Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

import { formatConnectionTime } from "./connectionTime";
import { formatBytes } from "./formatBytes";

const ROW_HEIGHT = 40;

/** Whole seconds since the component mounted, counted every second. */
function useSecondsSinceMount(): number {
  const [start] = useState(() => Date.now());
  const [now, setNow] = useState(start);
  useEffect(() => {
    const tick = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(tick);
  }, []);
  return (now - start) / 1000;
}

function Stat({
  icon,
  text,
  testID,
}: {
  icon: "arrow-up" | "arrow-down" | "clock";
  text: string;
  testID: string;
}) {
  const { colors } = useTheme();
  return (
    <View style={styles.stat}>
      <Feather name={icon} size={IconSize.X4} color={colors.textTertiary} />
      <ThemedText size="F14" fontFamily="mono" testID={testID}>
        {text}
      </ThemedText>
    </View>
  );
}

/** Mounted while connected, so that the time starts from zero at every connection. */
const LiveStats = observer(function LiveStats() {
  const { vpn } = useRootStore();
  const seconds = useSecondsSinceMount();
  return (
    <>
      <Stat icon="arrow-up" text={`${formatBytes(vpn.speed.tx.speed)}/s`} testID="stats-upload" />
      <Stat
        icon="arrow-down"
        text={`${formatBytes(vpn.speed.rx.speed)}/s`}
        testID="stats-download"
      />
      <Stat icon="clock" text={formatConnectionTime(seconds)} testID="stats-time" />
    </>
  );
});

/** Upload and download speed and the connection time, while connected; else empty. */
export const ConnectionStatsRow = observer(function ConnectionStatsRow() {
  const { vpn } = useRootStore();
  return (
    <View style={styles.row} testID="connection-stats">
      {vpn.state === "connected" ? <LiveStats /> : null}
    </View>
  );
});

const styles = StyleSheet.create({
  row: {
    height: ROW_HEIGHT,
    marginTop: Spacing.X12,
    flexDirection: "row",
    alignItems: "center",
    justifyContent: "space-around",
  },
  stat: { flexDirection: "row", alignItems: "center", gap: Spacing.X3 },
});
