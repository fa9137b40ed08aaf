import { StackPlaceholder } from "@/screens/Placeholder";

export default function KillSwitchScreen() {
  return <StackPlaceholder titleKey="killSwitch.title" testID="screen-kill-switch" />;
}
