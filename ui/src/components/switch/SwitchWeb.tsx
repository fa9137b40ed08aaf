// The big round switch of the home and speed-test tabs. Its colours are stacked layers
// whose opacities are the animated blends (progress to the accent, then towards yellow,
// then towards the error colour), so the motion needs no re-render.
import Feather from "@expo/vector-icons/Feather";
import MaterialIcons from "@expo/vector-icons/MaterialIcons";
import { useEffect, useRef, useState } from "react";
import {
  Animated,
  Easing,
  Pressable,
  StyleSheet,
  View,
  type StyleProp,
  type ViewStyle,
} from "react-native";

import * as Haptics from "@/tabs/haptics";
import { useTheme } from "@/theme/ThemeProvider";

import { ICON_DISC_SHEEN, iconColour, type Blends } from "./iconColour";
import {
  ACCENT,
  ERROR_COLOUR,
  PENDING_COLOUR,
  PressGate,
  errorTarget,
  progressTarget,
  yellowTarget,
  type SwitchState,
  type SwitchVariant,
} from "./switchStates";

export type { SwitchState, SwitchVariant } from "./switchStates";

export interface SwitchWebProps {
  variant: SwitchVariant;
  state: SwitchState;
  onPress(): void;
  /** The tab layout's breathing scale; the speed-test variant scales its inner disc with it. */
  idlePulse: Animated.Value;
}

export const SWITCH_HEIGHT = 200;
const RING = 184;
const MIDDLE = 136;
const DISC = 92;
const ICON_DISC = 61;

const SPRING = { damping: 28, stiffness: 45, mass: 1.2, useNativeDriver: false };
const COMPLETING_MS = 3000;
const BLEND_MS = 300;

type Value = Animated.Value;
const timing = (value: Value, toValue: number, duration: number) =>
  Animated.timing(value, {
    toValue,
    duration,
    easing: Easing.out(Easing.quad),
    useNativeDriver: false,
  });

/** A disc in `base`, with the accent, yellow and error colours laid over it by their blends. */
function BlendDisc({
  size,
  base,
  accent,
  blends,
  style,
}: {
  size: number;
  base: string;
  accent: string;
  blends: { progress: Value; yellow: Value; error: Value };
  style?: Animated.WithAnimatedValue<StyleProp<ViewStyle>>;
}) {
  const round = { width: size, height: size, borderRadius: size / 2 };
  const layer = (colour: string, opacity: Value | number) => (
    <Animated.View style={[StyleSheet.absoluteFill, round, { backgroundColor: colour, opacity }]} />
  );
  return (
    <Animated.View pointerEvents="none" style={[styles.centred, round, style]}>
      {layer(base, 1)}
      {layer(accent, blends.progress)}
      {layer(PENDING_COLOUR, blends.yellow)}
      {layer(ERROR_COLOUR, blends.error)}
    </Animated.View>
  );
}

const AT_REST: Blends = { progress: 0, yellow: 0, error: 0 };

/**
 * The icon's colour over its disc as the blends move: set again only when the choice
 * changes, so the motion itself needs no re-render.
 */
function useIconColour(
  blends: Record<keyof Blends, Value>,
  base: string,
  accent: string,
  text: string,
): string {
  // The blends' last values (they start at 0), kept across a change of theme.
  const now = useRef<Blends>(AT_REST);
  const [colour, setColour] = useState(() => iconColour(base, accent, text, AT_REST));
  useEffect(() => {
    const choose = () => setColour(iconColour(base, accent, text, now.current));
    choose();
    const names = Object.keys(blends) as (keyof Blends)[];
    const ids = names.map((name) =>
      blends[name].addListener(({ value }) => {
        now.current = { ...now.current, [name]: value };
        choose();
      }),
    );
    return () => names.forEach((name, i) => blends[name].removeListener(ids[i]));
  }, [blends, base, accent, text]);
  return colour;
}

/** Runs the effect of a state once, when the switch enters it. */
function useOnEnter(state: SwitchState, effects: Partial<Record<SwitchState, () => void>>) {
  const previous = useRef<SwitchState | null>(null);
  useEffect(() => {
    if (previous.current !== state) effects[state]?.();
    previous.current = state;
  });
}

export function SwitchWeb({ variant, state, onPress, idlePulse }: SwitchWebProps) {
  const { colors } = useTheme();
  const [blends] = useState(() => ({
    progress: new Animated.Value(0),
    yellow: new Animated.Value(0),
    error: new Animated.Value(0),
  }));
  const [motion] = useState(() => ({
    scale: new Animated.Value(1),
    shake: new Animated.Value(0),
    ripple: new Animated.Value(0),
  }));
  const [gate] = useState(() => new PressGate(variant));
  useEffect(() => gate.observe(state, Date.now()), [gate, state]);

  useEffect(() => {
    const { progress, yellow, error } = blends;
    const moves = [
      state === "completing"
        ? timing(progress, 0, COMPLETING_MS)
        : Animated.spring(progress, { toValue: progressTarget(state), ...SPRING }),
      Animated.spring(yellow, { toValue: yellowTarget(state), ...SPRING }),
      timing(error, errorTarget(variant, state), BLEND_MS),
    ];
    const all = Animated.parallel(moves);
    all.start();
    return () => all.stop();
  }, [state, variant, blends]);

  const vpn = variant === "vpn";
  useEffect(() => {
    if (!vpn) return;
    Animated.sequence([timing(motion.scale, 1.08, 450), timing(motion.scale, 1, 500)]).start();
  }, [vpn, motion]);

  useOnEnter(
    state,
    vpn
      ? {
          active: () => {
            Haptics.success();
            Animated.sequence([
              timing(motion.scale, 1.06, 350),
              timing(motion.scale, 1, 400),
            ]).start();
          },
          deactivating: () => {
            Animated.sequence([
              timing(motion.scale, 0.95, 250),
              timing(motion.scale, 1, 350),
            ]).start();
            motion.ripple.setValue(0);
            timing(motion.ripple, 1, 600).start();
          },
          error: () => {
            Haptics.error();
            Animated.sequence([
              timing(motion.shake, 5, 50),
              timing(motion.shake, -5, 100),
              timing(motion.shake, 5, 100),
              timing(motion.shake, 0, 50),
            ]).start();
          },
        }
      : {},
  );

  const accent = ACCENT[variant];
  const rotate = motion.shake.interpolate({ inputRange: [-5, 5], outputRange: ["-5deg", "5deg"] });
  const rippleScale = motion.ripple.interpolate({ inputRange: [0, 1], outputRange: [1, 1.15] });
  const rippleOpacity = motion.ripple.interpolate({
    inputRange: [0, 0.001, 1],
    outputRange: [0, 0.6, 0],
  });
  const icon = useIconColour(blends, colors.backgroundTertiary, accent, colors.textPrimary);

  return (
    <Animated.View
      style={[styles.frame, { transform: [{ scale: motion.scale }, { rotate }] }]}
      pointerEvents="box-none"
    >
      <Animated.View
        pointerEvents="none"
        style={[
          styles.ripple,
          { borderColor: accent, opacity: rippleOpacity, transform: [{ scale: rippleScale }] },
        ]}
      />
      <Pressable
        testID="main-button"
        accessibilityRole="button"
        accessibilityState={{ selected: state === "active" || state === "activating" }}
        onPress={() => {
          if (gate.accepts(state, Date.now())) onPress();
        }}
        style={styles.press}
      >
        <BlendDisc
          size={RING}
          base={colors.border}
          accent={accent}
          blends={blends}
          style={styles.outer}
        />
        <BlendDisc
          size={MIDDLE}
          base={colors.border}
          accent={accent}
          blends={blends}
          style={styles.middle}
        />
        <BlendDisc
          size={DISC}
          base={colors.backgroundTertiary}
          accent={accent}
          blends={blends}
          style={[styles.disc, vpn ? null : { transform: [{ scale: idlePulse }] }]}
        />
        <View pointerEvents="none" style={styles.iconDisc}>
          <BlendDisc
            size={ICON_DISC}
            base={colors.backgroundTertiary}
            accent={accent}
            blends={blends}
          />
          <View style={[StyleSheet.absoluteFill, styles.highlight]} />
          <View pointerEvents="none" style={[StyleSheet.absoluteFill, styles.centred]}>
            {vpn ? (
              <MaterialIcons
                name={state === "error" ? "warning" : "power-settings-new"}
                size={28}
                color={icon}
              />
            ) : (
              <Feather name="activity" size={24} color={icon} />
            )}
          </View>
        </View>
      </Pressable>
    </Animated.View>
  );
}

const styles = StyleSheet.create({
  frame: {
    width: SWITCH_HEIGHT,
    height: SWITCH_HEIGHT,
    alignItems: "center",
    justifyContent: "center",
  },
  centred: { alignItems: "center", justifyContent: "center" },
  press: {
    width: RING,
    height: RING,
    borderRadius: RING / 2,
    alignItems: "center",
    justifyContent: "center",
  },
  ripple: {
    position: "absolute",
    width: RING,
    height: RING,
    borderRadius: RING / 2,
    borderWidth: 2,
  },
  outer: { position: "absolute", opacity: 0.22 },
  middle: { position: "absolute", opacity: 0.45 },
  disc: {
    position: "absolute",
    boxShadow: "0 6px 18px rgba(0, 0, 0, 0.35)",
  },
  iconDisc: {
    position: "absolute",
    width: ICON_DISC,
    height: ICON_DISC,
    borderRadius: ICON_DISC / 2,
    overflow: "hidden",
  },
  highlight: { borderRadius: ICON_DISC / 2, backgroundColor: ICON_DISC_SHEEN },
});
