import { StackPlaceholder } from "@/screens/Placeholder";

export default function LockedLoginScreen() {
  return <StackPlaceholder titleKey="login.signIn" testID="screen-locked-login" />;
}
