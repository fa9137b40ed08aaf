import { observer } from "mobx-react-lite";
import { useEffect, useState } from "react";
import { Animated, Easing, StyleSheet, View } from "react-native";

import { SwitchWeb, type SwitchState } from "@/components/switch/SwitchWeb";
import { useRootStore } from "@/stores/RootStoreContext";
import type { VpnState } from "@/stores/VpnStore";
import { BarHeight, Spacing } from "@/theme/scales";

import { speedtestButton, type SpeedtestButtonState } from "./speedtestButton";

const VPN_BUTTON_STATE: Record<VpnState | "no-daemon", SwitchState> = {
  disconnected: "idle",
  "no-daemon": "idle",
  connecting: "activating",
  connected: "active",
  disconnecting: "deactivating",
  error: "error",
};

const SPEEDTEST_BUTTON_STATE: Record<SpeedtestButtonState, SwitchState> = {
  idle: "idle",
  running: "active",
  done: "completing",
  "pending-reset": "pending",
};

export const OVERLAY_BOTTOM = Spacing.X2 + BarHeight.X14 + Spacing.X24;

/** Breathes 1 -> 1.04 -> 1 while the speed test is not running. */
function useIdlePulse(running: boolean): Animated.Value {
  const [scale] = useState(() => new Animated.Value(1));
  useEffect(() => {
    if (running) {
      Animated.spring(scale, {
        toValue: 1,
        damping: 28,
        stiffness: 45,
        mass: 1.2,
        useNativeDriver: false,
      }).start();
      return;
    }
    const ease = Easing.inOut(Easing.sin);
    const loop = Animated.loop(
      Animated.sequence([
        Animated.timing(scale, {
          toValue: 1.04,
          duration: 1200,
          easing: ease,
          useNativeDriver: false,
        }),
        Animated.timing(scale, {
          toValue: 1,
          duration: 1200,
          easing: ease,
          useNativeDriver: false,
        }),
      ]),
    );
    loop.start();
    return () => loop.stop();
  }, [running, scale]);
  return scale;
}

export const MainButtonOverlay = observer(function MainButtonOverlay({ index }: { index: number }) {
  const { vpn } = useRootStore();
  const pulse = useIdlePulse(speedtestButton.state === "running");
  if (index !== 0 && index !== 1) return null;
  return (
    <View pointerEvents="box-none" style={styles.overlay}>
      {index === 0 ? (
        <SwitchWeb
          variant="vpn"
          state={VPN_BUTTON_STATE[vpn.state] ?? "idle"}
          idlePulse={pulse}
          onPress={() => void vpn.toggle()}
        />
      ) : (
        <SwitchWeb
          variant="speedtest"
          state={SPEEDTEST_BUTTON_STATE[speedtestButton.state]}
          idlePulse={pulse}
          onPress={() => speedtestButton.press()}
        />
      )}
    </View>
  );
});

const styles = StyleSheet.create({
  overlay: {
    position: "absolute",
    left: 0,
    right: 0,
    bottom: OVERLAY_BOTTOM,
    height: 230,
    alignItems: "center",
    justifyContent: "center",
  },
});
