import { observer } from "mobx-react-lite";
import { useEffect, useState } from "react";
import { Pressable, StyleSheet, View } from "react-native";
import { createPortal } from "react-dom";

import { BarHeight, Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

import { ThemedText } from "../ThemedText";
import { registerToastHost } from "./Toast";
import { TOAST_LINES, ToastQueue, type ToastEntry, type ToastType } from "./ToastQueue";

const EDGE: Record<ToastType, string | null> = {
  error: "red",
  warn: "yellow",
  success: "green",
  info: null,
};

const ToastView = observer(function ToastView({
  entry,
  queue,
}: {
  entry: ToastEntry;
  queue: ToastQueue;
}) {
  const { colors } = useTheme();
  const edge = EDGE[entry.type] ?? colors.textPrimary;
  return (
    <Pressable
      onLongPress={() => queue.stop(entry)}
      accessibilityRole="alert"
      aria-live="assertive"
      style={[
        styles.toast,
        {
          backgroundColor:
            entry.t !== undefined ? colors.backgroundTertiary : colors.backgroundSecondary,
          borderLeftColor: edge,
        },
      ]}
    >
      <View style={styles.lines}>
        <ThemedText numberOfLines={TOAST_LINES} style={styles.text} testID="toast-text">
          {entry.title ? (
            <ThemedText color="secondary" numberOfLines={2}>
              {entry.title}:{" "}
            </ThemedText>
          ) : null}
          {entry.text}
        </ThemedText>
        {/* Beside the text, so that cutting a long one keeps the count in sight. */}
        {entry.n > 0 ? <ThemedText color="textTertiary">{` [${entry.n + 1}]`}</ThemedText> : null}
      </View>
    </Pressable>
  );
});

/** The one toast host; the root layout mounts it beside the page content. */
export const ToastManager = observer(function ToastManager(props: { isLandscape?: boolean }) {
  const [queue] = useState(() => new ToastQueue());
  const [isLandscape, setIsLandscape] = useState(props.isLandscape ?? true);

  useEffect(() => {
    const unregister = registerToastHost({ queue, setIsLandscape });
    return () => {
      unregister();
      queue.clear();
    };
  }, [queue]);

  const stack = (
    <View
      pointerEvents="box-none"
      style={[styles.stack, { bottom: (isLandscape ? 20 : 120) + BarHeight.X12 }]}
      testID="toast-stack"
    >
      {queue.entries.map((entry, index) => (
        <ToastView key={`${entry.key}-${index}`} entry={entry} queue={queue} />
      ))}
    </View>
  );
  return typeof document === "undefined" ? stack : createPortal(stack, document.body);
});

const styles = StyleSheet.create({
  stack: {
    position: "fixed" as "absolute",
    left: 20,
    right: 20,
    alignItems: "center",
    zIndex: 2147483647,
  },
  toast: {
    borderRadius: Spacing.X3,
    paddingVertical: Spacing.X2,
    paddingHorizontal: Spacing.X3,
    minWidth: "60%",
    maxWidth: "90%",
    marginTop: Spacing.X2,
    borderLeftWidth: 5,
  },
  lines: { flexDirection: "row", alignItems: "flex-end" },
  text: { flexShrink: 1 },
});
