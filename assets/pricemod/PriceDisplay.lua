-- Crop prices: lists the price of every crop at every sale station in the corner of the screen.
PriceDisplay = {};

function PriceDisplay:loadMap(name)
    self.visible = true;
end;

function PriceDisplay:deleteMap()
end;

function PriceDisplay:keyEvent(unicode, sym, modifier, isDown)
end;

function PriceDisplay:mouseEvent(posX, posY, isDown, isUp, button)
end;

function PriceDisplay:update(dt)
end;

function PriceDisplay:draw()
    if not self.visible or g_currentMission == nil then
        return;
    end;
    local y = 0.95;
    for _, station in pairs(g_currentMission.tipTriggers or {}) do
        if station.stationName ~= nil then
            setTextBold(true);
            renderText(0.75, y, 0.014, station.stationName);
            setTextBold(false);
            y = y - 0.018;
            for fruitType, accepted in pairs(station.acceptedFruitTypes or {}) do
                if accepted then
                    local price = station:getEffectiveFruitPrice(fruitType);
                    renderText(0.76, y, 0.012, string.format("%s: %.0f", FruitUtil.fruitIndexToDesc[fruitType].name, price));
                    y = y - 0.015;
                end;
            end;
        end;
    end;
end;

addModEventListener(PriceDisplay);
