-- The smallest game: one empty scene.
Application = {}

function Application.applicationDidFinishLaunching()
  CCDirector:sharedDirector():runWithScene(CCScene:create())
end
