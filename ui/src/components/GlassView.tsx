import { BlurView } from "expo-blur";
import type { ReactNode } from "react";
import { StyleSheet, View, type StyleProp, type ViewStyle } from "react-native";

import { solidGlass } from "@/theme/glass";
import { useTheme } from "@/theme/ThemeProvider";
import { backdropBlurDrawn } from "@/utils/backdropBlur";

export interface GlassViewProps {
  /** The blur's strength, 0 to 100; the tint follows the theme mode. */
  intensity: number;
  /** A background colour here is the surface's own colour, laid over the glass. */
  style?: StyleProp<ViewStyle>;
  testID?: string;
  children?: ReactNode;
}

/**
 * Blurred glass: what lies behind shows through blurred and tinted. Where the web view
 * cannot blur, the glass is the opaque colour it would show over the plain page, so that
 * nothing behind it can be read.
 */
export function GlassView({ intensity, style, testID, children }: GlassViewProps) {
  const { mode, colors } = useTheme();
  const tint = mode === "dark" ? "dark" : "light";
  const { backgroundColor, ...shape } = StyleSheet.flatten(style) ?? {};
  const overlay = typeof backgroundColor === "string" ? backgroundColor : undefined;

  if (!backdropBlurDrawn()) {
    const solid = solidGlass({ tint, intensity, overlay, page: colors.backgroundPrimary });
    return (
      <View style={[shape, { backgroundColor: solid }]} testID={testID}>
        {children}
      </View>
    );
  }
  // The blur view paints its tint over any background it is given: the surface's own
  // colour goes on a layer of its own above the tint.
  return (
    <BlurView intensity={intensity} tint={tint} style={shape} testID={testID}>
      {overlay ? (
        <View
          pointerEvents="none"
          style={[StyleSheet.absoluteFill, { backgroundColor: overlay }]}
        />
      ) : null}
      {children}
    </BlurView>
  );
}
