import { LinearGradient } from "expo-linear-gradient";
import type { ReactNode } from "react";
import { Pressable, View, type PressableProps, type StyleProp, type ViewStyle } from "react-native";

import { IconSize, Spacing } from "@/theme/scales";
import { useTheme, type ThemeMode } from "@/theme/ThemeProvider";

type Variant = "primary" | "secondary" | "text";

export interface ThemedButtonProps extends Omit<PressableProps, "style" | "children"> {
  variant?: Variant;
  glass?: boolean;
  style?: StyleProp<ViewStyle>;
  children?: ReactNode;
}

interface GlassLook {
  gradient: [string, string, string];
  border: string;
  highlight: string;
  shadow: string;
}

const GLASS: Record<ThemeMode, Record<Variant, GlassLook>> = {
  light: {
    primary: {
      gradient: ["#e8252b", "#d90007", "#c10006"],
      border: "transparent",
      highlight: "rgba(255, 255, 255, 0.4)",
      shadow:
        "0 8px 32px rgba(217, 0, 7, 0.4), 0 4px 12px rgba(0, 0, 0, 0.15), inset 0 1px 0 rgba(255, 255, 255, 0.25), inset 0 -1px 0 rgba(0, 0, 0, 0.1)",
    },
    secondary: {
      gradient: ["#ffffff", "#f8f8fa", "#f0f0f5"],
      border: "rgba(0, 0, 0, 0.08)",
      highlight: "rgba(255, 255, 255, 0.9)",
      shadow:
        "0 4px 16px rgba(31, 38, 135, 0.15), 0 2px 8px rgba(0, 0, 0, 0.08), inset 0 1px 0 rgba(255, 255, 255, 0.5)",
    },
    text: {
      gradient: [
        "rgba(255, 255, 255, 0.7)",
        "rgba(255, 255, 255, 0.5)",
        "rgba(255, 255, 255, 0.4)",
      ],
      border: "rgba(0, 0, 0, 0.05)",
      highlight: "rgba(255, 255, 255, 0.8)",
      shadow: "0 2px 8px rgba(0, 0, 0, 0.06), inset 0 1px 0 rgba(255, 255, 255, 0.4)",
    },
  },
  dark: {
    primary: {
      gradient: ["#E40046", "#c9003c", "#a80032"],
      border: "transparent",
      highlight: "rgba(255, 150, 200, 0.3)",
      shadow:
        "0 8px 32px rgba(228, 0, 70, 0.4), 0 4px 12px rgba(0, 0, 0, 0.3), inset 0 1px 0 rgba(255, 255, 255, 0.15), inset 0 -1px 0 rgba(0, 0, 0, 0.2)",
    },
    secondary: {
      gradient: ["#3a3f4b", "#2d323c", "#252932"],
      border: "rgba(255, 255, 255, 0.15)",
      highlight: "rgba(255, 255, 255, 0.1)",
      shadow:
        "0 4px 16px rgba(0, 0, 0, 0.3), 0 2px 8px rgba(0, 0, 0, 0.2), inset 0 1px 0 rgba(255, 255, 255, 0.1)",
    },
    text: {
      gradient: ["rgba(50,55,65,0.7)", "rgba(40,45,55,0.5)", "rgba(35,40,50,0.4)"],
      border: "rgba(255, 255, 255, 0.08)",
      highlight: "rgba(255, 255, 255, 0.1)",
      shadow: "0 2px 8px rgba(0, 0, 0, 0.15), inset 0 1px 0 rgba(255, 255, 255, 0.08)",
    },
  },
};

export function ThemedButton({
  variant = "primary",
  glass = false,
  disabled,
  style,
  children,
  ...rest
}: ThemedButtonProps) {
  const { mode, colors } = useTheme();
  const plain: ViewStyle =
    variant === "text"
      ? { padding: Spacing.X4 }
      : {
          padding: Spacing.X12,
          borderRadius: Spacing.X4,
          backgroundColor: variant === "primary" ? colors.primary : colors.backgroundSecondary,
        };
  const look = GLASS[mode][variant];
  return (
    <Pressable
      accessibilityRole="button"
      disabled={disabled}
      style={({ pressed }) => [
        {
          minWidth: IconSize.X11,
          minHeight: IconSize.X11,
          justifyContent: "center",
          alignItems: "center",
        },
        !glass && plain,
        { opacity: disabled ? 0.5 : pressed ? 0.8 : 1 },
        style,
      ]}
      {...rest}
    >
      {glass ? (
        <LinearGradient
          colors={look.gradient}
          locations={[0, 0.5, 1]}
          style={{
            minHeight: IconSize.X11,
            alignSelf: "stretch",
            padding: variant === "text" ? Spacing.X4 : Spacing.X7,
            borderRadius: Spacing.X4,
            borderWidth: look.border === "transparent" ? 0 : 1,
            borderColor: look.border,
            boxShadow: look.shadow,
            overflow: "hidden",
            justifyContent: "center",
          }}
        >
          <View
            style={{
              position: "absolute",
              top: 0,
              left: 0,
              right: 0,
              height: 2,
              backgroundColor: look.highlight,
            }}
          />
          <View
            style={{
              flexDirection: "row",
              alignItems: "center",
              justifyContent: "center",
              gap: Spacing.X4,
            }}
          >
            {children}
          </View>
        </LinearGradient>
      ) : (
        children
      )}
    </Pressable>
  );
}
