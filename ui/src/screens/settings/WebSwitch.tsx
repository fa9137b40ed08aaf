import { Pressable, StyleSheet, View } from "react-native";

import { useTheme } from "@/theme/ThemeProvider";

const ON_TRACK = "#8B8CAE";
const ON_KNOB = "#E8EEF4";

/** The settings switch: a 44 x 24 track with a 20 x 20 knob at the right end when on. */
export function WebSwitch({
  value,
  disabled = false,
  onPress,
  testID,
}: {
  value: boolean;
  disabled?: boolean;
  onPress?(): void;
  testID?: string;
}) {
  const { colors } = useTheme();
  return (
    <Pressable
      accessibilityRole="switch"
      accessibilityState={{ checked: value, disabled }}
      aria-checked={value}
      disabled={disabled}
      onPress={onPress}
      testID={testID}
      style={[
        styles.track,
        { backgroundColor: value ? ON_TRACK : colors.border },
        disabled && styles.disabled,
      ]}
    >
      <View
        style={[
          styles.knob,
          { backgroundColor: value ? ON_KNOB : colors.backgroundSecondary },
          value ? styles.knobOn : styles.knobOff,
        ]}
      />
    </Pressable>
  );
}

const styles = StyleSheet.create({
  track: { width: 44, height: 24, borderRadius: 12, justifyContent: "center" },
  knob: { position: "absolute", width: 20, height: 20, borderRadius: 10 },
  knobOn: { right: 2 },
  knobOff: { left: 2 },
  disabled: { opacity: 0.5 },
});
