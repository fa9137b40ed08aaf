import Feather from "@expo/vector-icons/Feather";
import { Animated, Pressable, StyleSheet } from "react-native";

import { useTheme } from "@/theme/ThemeProvider";

export type MainButtonState =
  "idle" | "activating" | "active" | "deactivating" | "error" | "completing" | "pending";

export interface MainButtonProps {
  variant: "vpn" | "speedtest";
  state: MainButtonState;
  pulse: Animated.Value;
  onPress(): void;
}

export const MAIN_BUTTON_SIZE = 125;

/** The big round button; its full look belongs to the home and speed-test screens. */
export function MainButton({ variant, state, pulse, onPress }: MainButtonProps) {
  const { colors } = useTheme();
  const lit = state === "active" || state === "activating";
  return (
    <Animated.View style={{ transform: [{ scale: pulse }] }}>
      <Pressable
        testID="main-button"
        accessibilityRole="button"
        accessibilityState={{ selected: lit }}
        onPress={onPress}
        style={[
          styles.button,
          {
            backgroundColor: lit ? colors.primary : colors.backgroundSecondary,
            borderColor: colors.border,
          },
        ]}
      >
        <Feather
          name={variant === "vpn" ? "power" : "activity"}
          size={48}
          color={lit ? colors.textOnPrimary : colors.textPrimary}
        />
      </Pressable>
    </Animated.View>
  );
}

const styles = StyleSheet.create({
  button: {
    width: MAIN_BUTTON_SIZE,
    height: MAIN_BUTTON_SIZE,
    borderRadius: MAIN_BUTTON_SIZE / 2,
    borderWidth: 1,
    alignItems: "center",
    justifyContent: "center",
  },
});
